#pragma once

#include "core/emulation/cell.h"
#include "core/emulation/charsets.h"
#include "core/emulation/input_modes.h"
#include "core/emulation/screen.h"
#include "core/emulation/terminal_profile.h"
#include "core/emulation/vt_parser.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What the host's sequences act on: the cursor, the pen, the margins, the
// modes and the tab stops; it writes on a Screen.
//
// The service's terminal covers what a host of its era sends: cursor
// movement, erase, scroll region, insert and delete of lines and characters,
// SGR colours; other controls (ENQ, BEL, SO/SI, character set choices, modes
// it lacks, requests for reports) leave the screen as it is and get no answer.
//
// A host's terminal is xterm-class, as `xterm-256color`'s terminfo has it:
// besides those, character sets and line drawing, the alternate screen,
// left and right margins, 256 and direct colours and the other attributes,
// reverse screen, 80/132 columns where the host allowed them first, the
// window title, the host's own colours for the 256-colour table, and the
// reports a host asks for (device attributes, status and cursor position,
// modes, terminal parameters), which wait in takeReplies() for the line.
class TerminalState : public VtHandler {
 public:
  // A host that asks more than this in one go between two takes gets no more answers.
  static constexpr qsizetype kMostReplies = 4096;

  explicit TerminalState(Screen& screen);

  void print(QStringView text) override;
  void execute(char16_t control) override;
  void escDispatch(const VtSequence& sequence) override;
  void csiDispatch(const VtSequence& sequence) override;
  void oscDispatch(QStringView text) override;

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool cursorBlinks() const { return cursorBlinks_; }
  // DECSCNM: the text and back colours change places on the whole screen.
  bool reverseScreen() const { return reverseScreen_; }
  bool applicationCursorKeys() const { return inputModes_.applicationCursorKeys; }
  const InputModes& inputModes() const { return inputModes_; }
  // The colour (0xRRGGBB) the host gave an entry of the 256-colour table, if it gave one.
  std::optional<std::uint32_t> hostPaletteEntry(int index) const;

  // Answers to the host's requests since the last take, in the order asked.
  QByteArray takeReplies() { return std::exchange(replies_, {}); }
  // Whether there are answers or a new title to take.
  bool hasOutput() const { return !replies_.isEmpty() || titleChanged_; }
  // The window title the host set (OSC 0 or 2, control characters left out),
  // when it changed since the last take; empty once its call ended.
  std::optional<QString> takeTitle();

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
  // Leaving the host's takes its modes with it: the normal screen with its
  // text, the margins, modes, character sets, colours and title as at the start.
  void setProfile(const TerminalProfile& profile);
  const TerminalProfile& profile() const { return profile_; }
  // The call ended: what is written next (the modem's words) has the default pen.
  void callEnded();
  // Columns the character takes under the call's text: 0 for a mark that joins the one before.
  int widthOf(char32_t ch) const;

 private:
  using CsiHandler = void (TerminalState::*)(const VtSequence&);
  struct Saved {
    int row = 0;
    int column = 0;
    Pen pen;
    bool originMode = false;
    bool wrapNext = false;
    Charsets charsets;
    bool saved = false;
  };

  static constexpr int kNarrowColumns = 80;
  static constexpr int kWideColumns = 132;

  Cell blank() const { return Cell{U' ', kDefaultColour, pen_.bg, 0, CellHalf::Single}; }
  void put(char32_t ch, int width);
  void attachMark(char32_t mark);
  void moveTo(int row, int column);
  // To row and column counted from 0 at the top left, or at the margins' corner in origin mode.
  void moveInOrigin(int row, int column);
  void home() { moveInOrigin(0, 0); }
  void index();
  void reverseIndex();
  void carriageReturn();
  void tab(int count);
  void resetTabs();
  void save();
  void restore();
  Saved& savedSlot() { return saved_[screen_.alternate() ? 1 : 0]; }
  int firstRow() const { return originMode_ ? top_ : 0; }
  bool inRegion() const { return row_ >= top_ && row_ <= bottom_; }
  bool inColumns() const { return column_ >= left_ && column_ <= right_; }
  bool fullWidth() const { return left_ == 0 && right_ == screen_.columns() - 1; }
  void resetMargins();
  void scrollRegionUp(int count);
  void scrollRegionDown(int count);
  void reply(const QByteArray& bytes);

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
  void graphicRendition(const VtSequence& s);
  void scrollRegion(const VtSequence& s);
  void saveCursor(const VtSequence& s);
  void restoreCursor(const VtSequence&) { restore(); }
  void repeatCharacter(const VtSequence& s);
  void deviceAttributes(const VtSequence& s);
  void deviceStatus(const VtSequence& s);
  void terminalParameters(const VtSequence& s);
  void windowOperation(const VtSequence& s);

  // The xterm-class terminal's sequences beyond the service's: terminal_modes.cpp.
  void hostCsi(const VtSequence& s);
  void hostEsc(const VtSequence& s);
  void setDecMode(int mode, bool on);
  void setColumnMode(bool wide);
  void switchScreen(int mode, bool on);
  // DECRQM's answer for a mode: 0 unknown, 1 set, 2 reset.
  int modeState(int mode, bool dec) const;
  void reportMode(const VtSequence& s);
  void softReset();
  void scrollColumns(int count, bool left);
  void alignmentPattern();
  // Back to the state a call starts in, the screen's text and the cursor's place kept.
  void resetHostModes();
  // resetHostModes() and the pen, margins, modes, saved cursors and tabs as they start.
  void resetModes();
  void setTitle(QStringView title);
  void setHostColours(QStringView spec);
  void resetHostColours(QStringView which);

  static const CsiHandler* csiHandlers();
  void dispatchCsi(const VtSequence& s);
  void setGrid(int rows, int columns);
  void leaveHost();

  Screen& screen_;
  int row_ = 0;
  int column_ = 0;
  // The last column was written: the next character goes to the next line first.
  bool wrapNext_ = false;
  Pen pen_;
  int top_ = 0;
  int bottom_ = 0;
  int left_ = 0;
  int right_ = 0;
  bool autoWrap_ = true;
  bool originMode_ = false;
  bool insertMode_ = false;
  bool cursorVisible_ = true;
  InputModes inputModes_;
  CallText callText_;
  TerminalProfile profile_;
  std::vector<bool> tabs_;
  // One for the normal screen and one for the alternate.
  std::array<Saved, 2> saved_;

  // The host's terminal alone.
  std::uint16_t hostLook_ = 0;
  Charsets charsets_;
  // The character REP repeats: the last one printed, before its character set.
  char32_t lastPrinted_ = 0;
  bool cursorBlinks_ = false;
  bool reverseScreen_ = false;
  bool allowColumnMode_ = false;
  bool wideColumns_ = false;
  bool leftRightMode_ = false;
  std::array<std::uint32_t, 256> hostPalette_{};
  std::bitset<256> hostPaletteSet_;
  QString title_;
  bool titleChanged_ = false;
  std::vector<QString> titles_;
  QByteArray replies_;
};
