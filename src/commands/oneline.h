#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class Comm;
class QLineEdit;
class QPushButton;

// Where the one-line window goes: left = the main window's client width − the
// one-line window's client width − 200 twips, top = the main window's top + 200
// twips, worked out in twips and returned in pixels. The main window is given
// by its geometry(), so its top is the top of its client area.
QPoint onelinePosition(const QRect& mainGeometry, const QSize& onelineClient);

// The one-line command window: one line at a time goes to the host with a
// carriage return, the window staying open for the next. The monitor's code
// word is never sent; it closes the window and calls codeWordEntered.
class Oneline : public QDialog {
  Q_OBJECT

 public:
  Oneline(Comm& comm, const QString& codeWord, std::function<void()> codeWordEntered,
          QWidget* parent = nullptr);

  // Moves the window near the top right corner of the main window.
  void placeBeside(const QWidget& mainWindow);

 private:
  void build();
  void execute();

  Comm& comm_;
  QString codeWord_;
  std::function<void()> codeWordEntered_;

  QLineEdit* Text1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
