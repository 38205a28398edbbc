#pragma once

#include "commands/command_list.h"
#include "commands/command_list_window.h"

class Comm;
class Dialogs;
class QCheckBox;

// The registered list: items kept as shown; the carriage return goes out only
// while "改行あり" is checked, and the window stays open after a send.
const CommandListSpec& registeredListSpec();

// The registered command window (form name "Comm"): the user's own host
// commands, sent one after another while the window stays open.
class RegisteredCommands : public CommandListWindow {
  Q_OBJECT

 public:
  // `stored` holds the list's items as the settings record keeps them;
  // `writeBack` receives them at every close, whatever closed the window.
  RegisteredCommands(const QStringList& stored, WriteBack writeBack, Comm& comm, Dialogs& dialogs,
                     bool sendEnabled, QWidget* parent = nullptr);

 private:
  QCheckBox* Check1 = nullptr;
};
