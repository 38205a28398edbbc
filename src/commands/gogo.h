#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "commands/command_list.h"

class Comm;
class CommandListView;
class Dialogs;

// The GO list: items shown as "Go " and the command, only 30 characters of
// the rest kept in the settings file; a send closes the window.
const CommandListSpec& goListSpec();

// The GO command window: sends the chosen entry of the user's GO list as a GO
// command and closes, or lets the list be edited (also offline).
class Gogo : public QDialog {
  Q_OBJECT

 public:
  using WriteBack = std::function<void(const QStringList& stored)>;

  // `stored` holds the list's items as the settings record keeps them;
  // `writeBack` receives them at every close, whatever closed the window.
  Gogo(const QStringList& stored, WriteBack writeBack, Comm& comm, Dialogs& dialogs, bool sendEnabled,
       QWidget* parent = nullptr);

  void done(int result) override;

 private:
  CommandListView* view_ = nullptr;
  WriteBack writeBack_;
  bool written_ = false;
};
