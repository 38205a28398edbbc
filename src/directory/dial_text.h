#pragma once

#include "login/directory.h"

#include <QString>

// The dial command the network modem takes for an entry, without its carriage
// return: "ATDT" and the number (digits, '-', '(', ')' and blanks only),
// which the modem looks up in phonebook.ini,
// or, for an entry without one, "ATDT" and the address with its kind. The
// port is always written, so an address of digits and dots is never taken
// for a number. Options the program does not understand go along, so the
// modem says why it does not call; any character an option is not written
// with goes as '?', so none of them can reach the modem as a command.
QString dialText(const DirectoryEntry& entry);

// How the list shows an entry's kind: "自動", "telnet", "raw" or "ssh", the
// encoding when the entry names one, and the options not understood.
QString kindText(const DirectoryEntry& entry);
QString telnetKindText(NetTarget::Telnet telnet);

// The options not understood as the entry line has them (",fsat,foo"); empty when there are none.
QString unknownOptionsWritten(const DirectoryEntry& entry);
