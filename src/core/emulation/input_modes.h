#pragma once

#include <cstdint>

// What the host asked of the keyboard, the mouse and pasting (DECSET and
// DECRST, DECKPAM and DECKPNM): the view turns the user's keys, clicks and
// pastes into the bytes the host expects by these.
struct InputModes {
  // Which mouse events are reported: none; presses (9); presses and releases
  // (1000); those and motion with a button down (1002); all motion (1003).
  enum class Mouse : std::uint8_t { Off, Press, PressRelease, ButtonMotion, AnyMotion };
  // How a report is written: xterm's bytes (the default), UTF-8 (1005), SGR (1006), urxvt (1015).
  enum class MouseEncoding : std::uint8_t { Default, Utf8, Sgr, Urxvt };

  bool applicationCursorKeys = false;  // DECCKM, ?1
  bool applicationKeypad = false;      // DECKPAM
  Mouse mouse = Mouse::Off;
  MouseEncoding mouseEncoding = MouseEncoding::Default;
  bool bracketedPaste = false;  // ?2004
  bool focusEvents = false;     // ?1004
  // LNM (20): a line feed from the host also returns the cursor, and Return sends CR LF.
  bool lineFeedNewLine = false;

  bool operator==(const InputModes&) const = default;
};
