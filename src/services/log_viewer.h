#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Desktop;
class Dialogs;
class QWidget;

// The twelve month entries of the log viewer's file dialog, January first.
// Each lists both letter cases of the extension: the logs are written as
// ".log", and files copied from elsewhere may say ".LOG".
QStringList logMonthFilters();

// M_Log: the user picks a communication log by month, starting on the month
// of `today`, and it opens in the system's text editor, read as code page
// 932. Cancel ends it silently; an editor that cannot start is reported.
class LogViewer {
 public:
  LogViewer(Dialogs& dialogs, Desktop& desktop, QString logFolder, QDate today, QWidget* parent);

  void open();

 private:
  Dialogs& dialogs_;
  Desktop& desktop_;
  QString logFolder_;
  QDate today_;
  QWidget* parent_;
};
