#pragma once

#include "core/emulation/screen.h"
#include "core/emulation/terminal_state.h"
#include "core/emulation/vt_parser.h"

#include <QStringView>

// The emulation: the host's text goes through the parser into the state,
// which writes on the screen. No widget in here; the view pulls the cells.
class Terminal {
 public:
  Terminal(int rows, int columns, int historyLimit = Scrollback::kDefaultLimit);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Decoded host output; an escape sequence may be split across calls.
  void feed(QStringView text) { parser_.feed(text); }
  void clearScreen() { state_.clearScreen(); }
  // Keeps the content around the cursor; the scroll region becomes the whole screen.
  void resize(int rows, int columns) { state_.resize(rows, columns); }
  void setCallText(const CallText& text) { state_.setCallText(text); }
  void setProfile(const TerminalProfile& profile) { state_.setProfile(profile); }
  void callEnded() { state_.callEnded(); }
  // What the host asked to be answered, for the line of its call (see TerminalState).
  QByteArray takeReplies() { return state_.takeReplies(); }
  std::optional<QString> takeTitle() { return state_.takeTitle(); }

  const Screen& screen() const { return screen_; }
  Screen& screen() { return screen_; }
  const TerminalState& state() const { return state_; }

 private:
  Screen screen_;
  TerminalState state_;
  VtParser parser_;
};
