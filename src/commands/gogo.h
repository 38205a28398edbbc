#pragma once

#include "commands/command_list.h"
#include "commands/command_list_window.h"

class Comm;
class Dialogs;

// The GO list: items shown as "Go " and the command, only 30 characters of
// the rest kept in the settings file; a send closes the window.
const CommandListSpec& goListSpec();

// The GO command window: sends the chosen entry of the user's GO list as a GO
// command and closes, or lets the list be edited (also offline).
class Gogo : public CommandListWindow {
  Q_OBJECT

 public:
  // `stored` holds the list's items as the settings record keeps them;
  // `writeBack` receives them at every close, whatever closed the window.
  Gogo(const QStringList& stored, WriteBack writeBack, Comm& comm, Dialogs& dialogs, bool sendEnabled,
       QWidget* parent = nullptr);
};
