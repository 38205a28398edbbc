#pragma once

#include <QString>

#include <span>

// A menu item that sends one fixed command of the service's command language,
// as if the user had typed it at the service's prompt.
struct HostCommand {
  const char* name;     // the menu item
  const char* caption;  // "&" marks the access key
  const char* command;  // sent with exactly this letter case
};

// The service shortcuts: the account menu, the seventeen areas of the top
// menu and the five command items of the command menu.
std::span<const HostCommand> serviceShortcuts();

// The download commands of the command menu: a listing without protocol (to be
// kept with the text capture) or a B Plus download.
std::span<const HostCommand> downloadCommands();

// The row of either table with that menu item's name; null when there is none.
const HostCommand* findHostCommand(const QString& name);

// What goes to the line: the command and one carriage return.
QString hostCommandLine(const HostCommand& command);
