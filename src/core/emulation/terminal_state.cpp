#include "core/emulation/terminal_state.h"

#include "core/emulation/cell_width.h"
#include "core/emulation/unicode_width.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace {

constexpr int kTabWidth = 8;

// SGR colours 0..7 (black, red, green, yellow, blue, magenta, cyan, white)
// in the text palette, whose order is black, blue, green, cyan, red...
constexpr std::array<std::uint8_t, 8> kAnsiToPalette{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBright = 8;

}  // namespace

TerminalState::TerminalState(Screen& screen) : screen_(screen) {
  bottom_ = screen_.rows() - 1;
  resetTabs();
}

// --- printing ---

void TerminalState::print(QStringView text) {
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    char32_t ch = text[i].unicode();
    if (QChar::isSurrogate(ch)) {
      if (QChar::isHighSurrogate(ch) && i + 1 < size && text[i + 1].isLowSurrogate()) {
        ch = QChar::surrogateToUcs4(static_cast<char16_t>(ch), text[++i].unicode());
      } else {
        ch = 0xFFFD;
      }
    }
    put(ch);
  }
}

int TerminalState::widthOf(char32_t ch) const {
  return callText_.encoding == TextEncoding::Cp932 ? cellWidth(ch)
                                                   : unicodeCellWidth(ch, callText_.ambiguousWide);
}

void TerminalState::put(char32_t ch) {
  const int columns = screen_.columns();
  const int width = std::min(widthOf(ch), columns);
  if (width == 0) return attachMark(ch);
  if (wrapNext_) {
    wrapNext_ = false;
    column_ = 0;
    index();
  }
  if (column_ + width > columns) {
    // A double-width character does not fit in the last column.
    if (autoWrap_) {
      screen_.fill(row_, column_, columns, blank());
      column_ = 0;
      index();
    } else {
      column_ = columns - width;
    }
  }
  if (insertMode_) screen_.insertCells(row_, column_, width, blank());
  Cell* cells = screen_.row(row_);
  Cell* at = cells + column_;
  if (at->half == CellHalf::Right) {
    at[-1].ch = U' ';
    at[-1].half = CellHalf::Single;
  }
  if (at[width - 1].half == CellHalf::Left) {
    at[width].ch = U' ';
    at[width].half = CellHalf::Single;
  }
  if (width == 1) {
    *at = Cell{ch, pen_.fg, pen_.bg, pen_.attributes, CellHalf::Single};
  } else {
    at[0] = Cell{ch, pen_.fg, pen_.bg, pen_.attributes, CellHalf::Left};
    at[1] = Cell{ch, pen_.fg, pen_.bg, pen_.attributes, CellHalf::Right};
  }
  screen_.touch(row_);
  column_ += width;
  if (column_ >= columns) {
    column_ = columns - 1;
    wrapNext_ = autoWrap_;
  }
}

// A mark without a column of its own joins the character before it where
// the two compose to one code point of the same width, and is dropped
// otherwise: a cell holds one code point, and the grid keeps the host's columns.
void TerminalState::attachMark(char32_t mark) {
  int at = wrapNext_ ? column_ : column_ - 1;
  if (at < 0) return;
  Cell* cells = screen_.row(row_);
  if (cells[at].half == CellHalf::Right && at > 0) --at;
  Cell& base = cells[at];
  const bool wide = base.half == CellHalf::Left;
  const std::optional<char32_t> joined = composed(base.ch, mark);
  if (!joined || std::min(widthOf(*joined), screen_.columns()) != (wide ? 2 : 1)) return;
  base.ch = *joined;
  if (wide) cells[at + 1].ch = *joined;
  screen_.touch(row_);
}

// --- controls ---

void TerminalState::execute(char16_t control) {
  switch (control) {
    case 0x08:  // BS
      wrapNext_ = false;
      if (column_ > 0) --column_;
      break;
    case 0x09:  // HT
      tab(1);
      break;
    case 0x0A:  // LF, VT, FF
    case 0x0B:
    case 0x0C:
      wrapNext_ = false;
      index();
      break;
    case 0x0D:  // CR
      wrapNext_ = false;
      column_ = 0;
      break;
    default:  // ENQ, BEL, NUL, SO, SI, CAN, SUB...: nothing on the screen
      break;
  }
}

void TerminalState::index() {
  if (row_ == bottom_) {
    screen_.scrollUp(top_, bottom_, 1, blank());
  } else if (row_ < screen_.rows() - 1) {
    ++row_;
  }
}

void TerminalState::reverseIndex() {
  if (row_ == top_) {
    screen_.scrollDown(top_, bottom_, 1, blank());
  } else if (row_ > 0) {
    --row_;
  }
}

void TerminalState::moveTo(int row, int column) {
  row_ = std::clamp(row, 0, screen_.rows() - 1);
  column_ = std::clamp(column, 0, screen_.columns() - 1);
  wrapNext_ = false;
}

void TerminalState::tab(int count) {
  wrapNext_ = false;
  const int last = screen_.columns() - 1;
  while (count-- > 0 && column_ < last) {
    do {
      ++column_;
    } while (column_ < last && !tabs_[static_cast<std::size_t>(column_)]);
  }
}

void TerminalState::resetTabs() {
  tabs_.assign(static_cast<std::size_t>(screen_.columns()), false);
  for (std::size_t c = kTabWidth; c < tabs_.size(); c += kTabWidth) tabs_[c] = true;
}

void TerminalState::save() { saved_ = {row_, column_, pen_, originMode_}; }

void TerminalState::restore() {
  originMode_ = saved_.originMode;
  pen_ = saved_.pen;
  moveTo(saved_.row, saved_.column);
}

void TerminalState::escDispatch(const VtSequence& s) {
  if (s.collected != 0) return;  // character set choices and the like
  switch (s.final) {
    case u'7':
      save();
      break;
    case u'8':
      restore();
      break;
    case u'D':
      wrapNext_ = false;
      index();
      break;
    case u'E':
      column_ = 0;
      wrapNext_ = false;
      index();
      break;
    case u'M':
      wrapNext_ = false;
      reverseIndex();
      break;
    case u'H':
      tabs_[static_cast<std::size_t>(column_)] = true;
      break;
    case u'c':
      reset();
      break;
    case u'=':  // DECKPAM
      inputModes_.applicationKeypad = true;
      break;
    case u'>':  // DECKPNM
      inputModes_.applicationKeypad = false;
      break;
    default:
      break;
  }
}

const TerminalState::CsiHandler* TerminalState::csiHandlers() {
  static const auto table = [] {
    std::array<CsiHandler, 0x40> t{};
    auto set = [&t](char16_t final, CsiHandler handler) { t[final - 0x40] = handler; };
    set(u'@', &TerminalState::insertCharacters);
    set(u'A', &TerminalState::cursorUp);
    set(u'B', &TerminalState::cursorDown);
    set(u'e', &TerminalState::cursorDown);
    set(u'C', &TerminalState::cursorForward);
    set(u'a', &TerminalState::cursorForward);
    set(u'D', &TerminalState::cursorBack);
    set(u'E', &TerminalState::nextLine);
    set(u'F', &TerminalState::previousLine);
    set(u'G', &TerminalState::column);
    set(u'`', &TerminalState::column);
    set(u'H', &TerminalState::position);
    set(u'f', &TerminalState::position);
    set(u'd', &TerminalState::line);
    set(u'I', &TerminalState::forwardTab);
    set(u'Z', &TerminalState::backTab);
    set(u'J', &TerminalState::eraseDisplay);
    set(u'K', &TerminalState::eraseLine);
    set(u'X', &TerminalState::eraseCharacters);
    set(u'L', &TerminalState::insertLines);
    set(u'M', &TerminalState::deleteLines);
    set(u'P', &TerminalState::deleteCharacters);
    set(u'S', &TerminalState::scrollUp);
    set(u'T', &TerminalState::scrollDown);
    set(u'g', &TerminalState::clearTabs);
    set(u'h', &TerminalState::setModes);
    set(u'l', &TerminalState::resetModes);
    set(u'm', &TerminalState::graphicRendition);
    set(u'r', &TerminalState::scrollRegion);
    set(u's', &TerminalState::saveCursor);
    set(u'u', &TerminalState::restoreCursor);
    return t;
  }();
  return table.data();
}

void TerminalState::csiDispatch(const VtSequence& s) {
  // Private sequences other than the DEC modes ('?') belong to terminals this one is not.
  const bool decMode = s.collected == u'?' && (s.final == u'h' || s.final == u'l');
  if (s.collected != 0 && !decMode) return;
  if (s.final < 0x40 || s.final > 0x7F) return;
  if (const CsiHandler handler = csiHandlers()[s.final - 0x40]) (this->*handler)(s);
}

// --- cursor ---

void TerminalState::cursorUp(const VtSequence& s) {
  const int limit = row_ >= top_ ? top_ : 0;
  moveTo(std::max(limit, row_ - s.param(0)), column_);
}

void TerminalState::cursorDown(const VtSequence& s) {
  const int limit = row_ <= bottom_ ? bottom_ : screen_.rows() - 1;
  moveTo(std::min(limit, row_ + s.param(0)), column_);
}

void TerminalState::cursorForward(const VtSequence& s) { moveTo(row_, column_ + s.param(0)); }

void TerminalState::cursorBack(const VtSequence& s) { moveTo(row_, column_ - s.param(0)); }

void TerminalState::nextLine(const VtSequence& s) {
  cursorDown(s);
  column_ = 0;
}

void TerminalState::previousLine(const VtSequence& s) {
  cursorUp(s);
  column_ = 0;
}

void TerminalState::column(const VtSequence& s) { moveTo(row_, s.param(0) - 1); }

void TerminalState::position(const VtSequence& s) {
  int row = firstRow() + s.param(0) - 1;
  if (originMode_) row = std::min(row, bottom_);
  moveTo(row, s.param(1) - 1);
}

void TerminalState::line(const VtSequence& s) {
  int row = firstRow() + s.param(0) - 1;
  if (originMode_) row = std::min(row, bottom_);
  moveTo(row, column_);
}

void TerminalState::forwardTab(const VtSequence& s) { tab(s.param(0)); }

void TerminalState::backTab(const VtSequence& s) {
  wrapNext_ = false;
  for (int count = s.param(0); count > 0 && column_ > 0; --count) {
    do {
      --column_;
    } while (column_ > 0 && !tabs_[static_cast<std::size_t>(column_)]);
  }
}

void TerminalState::clearTabs(const VtSequence& s) {
  if (s.rawParam(0) == 0) {
    tabs_[static_cast<std::size_t>(column_)] = false;
  } else if (s.rawParam(0) == 3) {
    std::fill(tabs_.begin(), tabs_.end(), false);
  }
}

// --- erase, insert, delete ---

void TerminalState::eraseDisplay(const VtSequence& s) {
  const int rows = screen_.rows();
  const int columns = screen_.columns();
  switch (s.rawParam(0)) {
    case 0:
      screen_.fill(row_, column_, columns, blank());
      for (int r = row_ + 1; r < rows; ++r) screen_.fill(r, 0, columns, blank());
      break;
    case 1:
      for (int r = 0; r < row_; ++r) screen_.fill(r, 0, columns, blank());
      screen_.fill(row_, 0, column_ + 1, blank());
      break;
    case 2:
      screen_.fillAll(blank());
      break;
    default:
      break;
  }
}

void TerminalState::eraseLine(const VtSequence& s) {
  switch (s.rawParam(0)) {
    case 0:
      screen_.fill(row_, column_, screen_.columns(), blank());
      break;
    case 1:
      screen_.fill(row_, 0, column_ + 1, blank());
      break;
    case 2:
      screen_.fill(row_, 0, screen_.columns(), blank());
      break;
    default:
      break;
  }
}

void TerminalState::eraseCharacters(const VtSequence& s) {
  wrapNext_ = false;
  screen_.fill(row_, column_, column_ + s.param(0), blank());
}

void TerminalState::insertLines(const VtSequence& s) {
  if (!inRegion()) return;
  screen_.scrollDown(row_, bottom_, s.param(0), blank());
  moveTo(row_, 0);
}

void TerminalState::deleteLines(const VtSequence& s) {
  if (!inRegion()) return;
  screen_.deleteRows(row_, bottom_, s.param(0), blank());
  moveTo(row_, 0);
}

void TerminalState::insertCharacters(const VtSequence& s) {
  wrapNext_ = false;
  screen_.insertCells(row_, column_, s.param(0), blank());
}

void TerminalState::deleteCharacters(const VtSequence& s) {
  wrapNext_ = false;
  screen_.deleteCells(row_, column_, s.param(0), blank());
}

void TerminalState::scrollUp(const VtSequence& s) { screen_.scrollUp(top_, bottom_, s.param(0), blank()); }

void TerminalState::scrollDown(const VtSequence& s) {
  screen_.scrollDown(top_, bottom_, s.param(0), blank());
}

void TerminalState::scrollRegion(const VtSequence& s) {
  const int top = s.param(0) - 1;
  const int bottom = std::min(s.param(1, screen_.rows()), screen_.rows()) - 1;
  if (top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
  moveTo(firstRow(), 0);
}

// --- modes and rendition ---

void TerminalState::setModes(const VtSequence& s) { setMode(s, true); }

void TerminalState::resetModes(const VtSequence& s) { setMode(s, false); }

void TerminalState::setMode(const VtSequence& s, bool on) {
  const bool dec = s.collected == u'?';
  for (int i = 0; i < s.paramCount; ++i) {
    const int mode = s.params[static_cast<std::size_t>(i)];
    if (!dec) {
      if (mode == 4) insertMode_ = on;
      continue;
    }
    switch (mode) {
      case 1:
        inputModes_.applicationCursorKeys = on;
        break;
      case 6:
        originMode_ = on;
        moveTo(firstRow(), 0);
        break;
      case 7:
        autoWrap_ = on;
        if (!on) wrapNext_ = false;
        break;
      case 25:
        cursorVisible_ = on;
        break;
      default:
        setInputMode(mode, on);
        break;
    }
  }
}

// The modes of the keyboard, the mouse and pasting that only the view reads.
// A mouse mode switched off ends reporting whichever was on, as xterm has it;
// an encoding switched off ends only itself.
void TerminalState::setInputMode(int mode, bool on) {
  using Mouse = InputModes::Mouse;
  using Encoding = InputModes::MouseEncoding;
  const auto tracking = [&](Mouse which) { inputModes_.mouse = on ? which : Mouse::Off; };
  const auto encoding = [&](Encoding which) {
    if (on) {
      inputModes_.mouseEncoding = which;
    } else if (inputModes_.mouseEncoding == which) {
      inputModes_.mouseEncoding = Encoding::Default;
    }
  };
  switch (mode) {
    case 9:
      return tracking(Mouse::Press);
    case 1000:
      return tracking(Mouse::PressRelease);
    case 1002:
      return tracking(Mouse::ButtonMotion);
    case 1003:
      return tracking(Mouse::AnyMotion);
    case 1004:
      inputModes_.focusEvents = on;
      return;
    case 1005:
      return encoding(Encoding::Utf8);
    case 1006:
      return encoding(Encoding::Sgr);
    case 1015:
      return encoding(Encoding::Urxvt);
    case 2004:
      inputModes_.bracketedPaste = on;
      return;
    default:
      return;
  }
}

void TerminalState::graphicRendition(const VtSequence& s) {
  const int count = std::max(1, s.paramCount);
  for (int i = 0; i < count; ++i) {
    const int p = s.rawParam(i);
    if (p == 0) {
      pen_ = Pen{};
    } else if (p == 1) {
      pen_.attributes |= kBold;
    } else if (p == 4) {
      pen_.attributes |= kUnderline;
    } else if (p == 7) {
      pen_.attributes |= kReverse;
    } else if (p == 8) {
      pen_.attributes |= kConcealed;
    } else if (p == 22) {
      pen_.attributes &= static_cast<std::uint8_t>(~kBold);
    } else if (p == 24) {
      pen_.attributes &= static_cast<std::uint8_t>(~kUnderline);
    } else if (p == 27) {
      pen_.attributes &= static_cast<std::uint8_t>(~kReverse);
    } else if (p == 28) {
      pen_.attributes &= static_cast<std::uint8_t>(~kConcealed);
    } else if (p >= 30 && p <= 37) {
      pen_.fg = kAnsiToPalette[static_cast<std::size_t>(p - 30)];
    } else if (p == 39) {
      pen_.fg = kDefaultColour;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = kAnsiToPalette[static_cast<std::size_t>(p - 40)];
    } else if (p == 49) {
      pen_.bg = kDefaultColour;
    } else if (p >= 90 && p <= 97) {
      pen_.fg = kAnsiToPalette[static_cast<std::size_t>(p - 90)] + kBright;
    } else if (p >= 100 && p <= 107) {
      pen_.bg = kAnsiToPalette[static_cast<std::size_t>(p - 100)] + kBright;
    } else if ((p == 38 || p == 48) && s.rawParam(i + 1) == 5) {
      // 256-colour form: its first 16 are the palette; the rest has no place here.
      const int index = s.rawParam(i + 2);
      if (index < 16) {
        const auto colour = static_cast<std::uint8_t>(kAnsiToPalette[static_cast<std::size_t>(index % 8)] +
                                                      (index >= 8 ? kBright : 0));
        (p == 38 ? pen_.fg : pen_.bg) = colour;
      }
      i += 2;
    } else if ((p == 38 || p == 48) && s.rawParam(i + 1) == 2) {
      i += 4;  // a direct colour, which the palette cannot show
    }
  }
}

// --- whole screen ---

void TerminalState::clearScreen() {
  screen_.fillAll(Cell{});
  moveTo(0, 0);
}

void TerminalState::reset() {
  pen_ = Pen{};
  top_ = 0;
  bottom_ = screen_.rows() - 1;
  autoWrap_ = true;
  originMode_ = false;
  insertMode_ = false;
  cursorVisible_ = true;
  inputModes_ = InputModes();
  saved_ = {};
  resetTabs();
  clearScreen();
}

void TerminalState::resize(int rows, int columns) {
  const int movedUp = screen_.resize(rows, columns, row_, blank());
  top_ = 0;
  bottom_ = screen_.rows() - 1;
  resetTabs();
  moveTo(row_ - movedUp, column_);
}
