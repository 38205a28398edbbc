#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "commands/command_list.h"

class Comm;
class CommandListView;
class Dialogs;
class QCheckBox;

// The registered list: items kept as shown; the carriage return goes out only
// while "改行あり" is checked, and the window stays open after a send.
const CommandListSpec& registeredListSpec();

// The registered command window (form name "Comm"): the user's own host
// commands, sent one after another while the window stays open.
class RegisteredCommands : public QDialog {
  Q_OBJECT

 public:
  using WriteBack = std::function<void(const QStringList& stored)>;

  // `stored` holds the list's items as the settings record keeps them;
  // `writeBack` receives them at every close, whatever closed the window.
  RegisteredCommands(const QStringList& stored, WriteBack writeBack, Comm& comm, Dialogs& dialogs,
                     bool sendEnabled, QWidget* parent = nullptr);

  void done(int result) override;

 private:
  CommandListView* view_ = nullptr;
  QCheckBox* Check1 = nullptr;
  WriteBack writeBack_;
  bool written_ = false;
};
