#pragma once

#include "core/emulation/input_modes.h"
#include "core/emulation/terminal_profile.h"
#include "core/emulation/terminal_state.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QString>
#include <Qt>

// What a key's bytes depend on besides the key: the call's terminal, the
// modes its host asked for and the call's encoding.
struct KeyTarget {
  TerminalProfile profile;
  InputModes modes;
  TextEncoding encoding = TextEncoding::Cp932;
  // The keypad types its digits and signs while Num Lock is on, whatever the
  // host asked of it, as xterm's keypad does.
  bool numLock = true;
};

// The target of keys typed on the screen of this terminal now.
KeyTarget keyTargetOf(const TerminalState& state, bool numLock = true);

// What a key typed on the terminal sends to the line; empty for a key that
// sends nothing.
//
// The service's terminal: Enter a CR alone, Backspace BS, the arrows as VT100
// cursor keys (their application form when the host asked for it), Ctrl with
// a letter its control code, text as typed.
//
// A host's xterm-class terminal: what xterm sends with its default keyboard,
// as `xterm-256color`'s terminfo names it. The cursor keys, Home and End in
// their normal or application form; Insert, Delete, PageUp, PageDown and
// F5–F12 as CSI n ~, F1–F4 as SS3 P–S; with Shift, Alt or Ctrl all of these
// carry the modifier as CSI 1;m or CSI n;m (m = 1 + Shift 1 + Alt 2 + Ctrl 4).
// Backspace DEL (or BS where the call wants it; Ctrl sends the other one),
// Shift+Tab CSI Z, the keypad's application forms while the host asked for
// them and Num Lock is off, Ctrl with a character its C0 control as the X
// library makes it (Ctrl+Space and Ctrl+2 NUL, Ctrl+3..7 ESC..US, Ctrl+8
// DEL), and Alt an ESC before what the key sends without it.
QByteArray keyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text, const KeyTarget& target);

// Text the user pastes (already in the call's encoding) as the host gets it:
// on a host's terminal that asked for bracketed paste, between ESC[200~ and
// ESC[201~, with every ESC[201~ inside it taken out so the text cannot end
// the bracket itself; otherwise as it is.
QByteArray pastedBytes(QByteArray text, const KeyTarget& target);
