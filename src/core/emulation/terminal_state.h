#pragma once

#include "core/emulation/cell.h"
#include "core/emulation/input_modes.h"
#include "core/emulation/screen.h"
#include "core/emulation/terminal_profile.h"
#include "core/emulation/vt_parser.h"
#include "core/text_encoding.h"

#include <vector>

// What the host's VT100/ANSI sequences act on: the cursor, the pen, the
// scroll region, the modes and the tab stops; it writes on a Screen. It
// covers what a host of this era sends: cursor movement, erase, scroll
// region, insert and delete of lines and characters, SGR colours. Other
// controls (ENQ, BEL, SO/SI, character set choices, modes it lacks) leave the
// screen as it is.
class TerminalState : public VtHandler {
 public:
  explicit TerminalState(Screen& screen);

  void print(QStringView text) override;
  void execute(char16_t control) override;
  void escDispatch(const VtSequence& sequence) override;
  void csiDispatch(const VtSequence& sequence) override;

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool applicationCursorKeys() const { return inputModes_.applicationCursorKeys; }
  const InputModes& inputModes() const { return inputModes_; }

  // The screen emptied in the default colours, the cursor at the top left.
  void clearScreen();
  // The terminal as it started (ESC c).
  void reset();
  void resize(int rows, int columns);
  // How wide the characters that follow are: by code page 932 (the default)
  // or, for a host writing UTF-8 or EUC-JP, by East Asian Width.
  void setCallText(const CallText& text) { callText_ = text; }
  const CallText& callText() const { return callText_; }
  // The terminal the call gets: the service's, or a host's xterm-class one.
  void setProfile(const TerminalProfile& profile) { profile_ = profile; }
  const TerminalProfile& profile() const { return profile_; }
  // Columns the character takes under the call's text: 0 for a mark that joins the one before.
  int widthOf(char32_t ch) const;

 private:
  using CsiHandler = void (TerminalState::*)(const VtSequence&);
  struct Saved {
    int row = 0;
    int column = 0;
    Pen pen;
    bool originMode = false;
  };

  Cell blank() const { return Cell{U' ', kDefaultColour, pen_.bg, 0, CellHalf::Single}; }
  void put(char32_t ch);
  void attachMark(char32_t mark);
  void moveTo(int row, int column);
  void index();
  void reverseIndex();
  void tab(int count);
  void resetTabs();
  void save();
  void restore();
  int firstRow() const { return originMode_ ? top_ : 0; }
  bool inRegion() const { return row_ >= top_ && row_ <= bottom_; }

  void cursorUp(const VtSequence& s);
  void cursorDown(const VtSequence& s);
  void cursorForward(const VtSequence& s);
  void cursorBack(const VtSequence& s);
  void nextLine(const VtSequence& s);
  void previousLine(const VtSequence& s);
  void column(const VtSequence& s);
  void position(const VtSequence& s);
  void line(const VtSequence& s);
  void eraseDisplay(const VtSequence& s);
  void eraseLine(const VtSequence& s);
  void eraseCharacters(const VtSequence& s);
  void insertLines(const VtSequence& s);
  void deleteLines(const VtSequence& s);
  void insertCharacters(const VtSequence& s);
  void deleteCharacters(const VtSequence& s);
  void scrollUp(const VtSequence& s);
  void scrollDown(const VtSequence& s);
  void forwardTab(const VtSequence& s);
  void backTab(const VtSequence& s);
  void clearTabs(const VtSequence& s);
  void setModes(const VtSequence& s);
  void resetModes(const VtSequence& s);
  void setMode(const VtSequence& s, bool on);
  void setInputMode(int mode, bool on);
  void graphicRendition(const VtSequence& s);
  void scrollRegion(const VtSequence& s);
  void saveCursor(const VtSequence&) { save(); }
  void restoreCursor(const VtSequence&) { restore(); }

  static const CsiHandler* csiHandlers();

  Screen& screen_;
  int row_ = 0;
  int column_ = 0;
  // The last column was written: the next character goes to the next line first.
  bool wrapNext_ = false;
  Pen pen_;
  int top_ = 0;
  int bottom_ = 0;
  bool autoWrap_ = true;
  bool originMode_ = false;
  bool insertMode_ = false;
  bool cursorVisible_ = true;
  InputModes inputModes_;
  CallText callText_;
  TerminalProfile profile_;
  std::vector<bool> tabs_;
  Saved saved_;
};
