#pragma once

#include "core/emulation/terminal_profile.h"

#include <QKeyCombination>

// Who a key belongs to. On the service's terminal, and whenever no host's
// call is up, the program's shortcuts are the keys the menus have always
// had (F1 help, F2 the directory, Ctrl+S the clipboard send) and Ctrl+F
// finds. On a host's xterm-class terminal the keys are the host's, Alt as
// Meta and the function keys included, and each of the program's shortcuts
// takes Ctrl+Shift instead: Ctrl+Shift+F1, Ctrl+Shift+F2, Ctrl+Shift+S,
// Ctrl+Shift+F. On either, Ctrl+Tab and Ctrl+Shift+Tab leave the terminal,
// Shift+PageUp and Shift+PageDown page through the scrollback, and Alt
// pressed and released alone opens the menu bar.
QKeyCombination programKey(QKeyCombination serviceKey, const TerminalProfile& profile);

// True for a key that, on this terminal, may stand for one of the program's
// shortcuts rather than go to the host.
bool mayBeProgramKey(QKeyCombination key, const TerminalProfile& profile);
