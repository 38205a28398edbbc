#include "core/emulation/terminal_state.h"

#include "core/emulation/cell_width.h"
#include "core/emulation/graphic_rendition.h"
#include "core/emulation/unicode_width.h"

#include <QChar>

#include <algorithm>

namespace {

constexpr int kTabWidth = 8;

}  // namespace

TerminalState::TerminalState(Screen& screen) : screen_(screen) {
  bottom_ = screen_.rows() - 1;
  right_ = screen_.columns() - 1;
  resetTabs();
}

// --- printing ---

// A character a host's character set changes stands for one byte the host
// sent, and takes one column whatever its width elsewhere.
void TerminalState::print(QStringView text) {
  const qsizetype size = text.size();
  const bool mapped = charsets_.active();
  char32_t ch = 0;
  for (qsizetype i = 0; i < size; ++i) {
    ch = text[i].unicode();
    if (QChar::isSurrogate(ch)) {
      if (QChar::isHighSurrogate(ch) && i + 1 < size && text[i + 1].isLowSurrogate()) {
        ch = QChar::surrogateToUcs4(static_cast<char16_t>(ch), text[++i].unicode());
      } else {
        ch = 0xFFFD;
      }
    }
    if (mapped && ch < 0x80) {
      put(charsets_.map(ch), 1);
    } else {
      put(ch, widthOf(ch));
    }
  }
  lastPrinted_ = ch;
}

int TerminalState::widthOf(char32_t ch) const {
  return callText_.encoding == TextEncoding::Cp932 ? cellWidth(ch)
                                                   : unicodeCellWidth(ch, callText_.ambiguousWide);
}

void TerminalState::put(char32_t ch, int width) {
  const int columns = screen_.columns();
  width = std::min(width, columns);
  if (width == 0) return attachMark(ch);
  if (wrapNext_) {
    wrapNext_ = false;
    index();
    column_ = left_;
  }
  // Text wraps at the right margin, or at the screen's edge beyond it.
  const int edge = column_ <= right_ ? right_ + 1 : columns;
  if (column_ + width > edge) {
    // A double-width character does not fit before the edge.
    if (autoWrap_) {
      screen_.fill(row_, column_, edge, blank());
      index();
      column_ = left_;
    } else {
      column_ = std::max(0, edge - width);
    }
  }
  column_ = std::min(column_, columns - width);
  if (insertMode_) screen_.insertCells(row_, column_, width, blank(), inColumns() ? right_ + 1 : columns);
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
  const auto attributes = static_cast<std::uint16_t>(pen_.attributes | hostLook_);
  if (width == 1) {
    *at = Cell{ch, pen_.fg, pen_.bg, attributes, CellHalf::Single};
  } else {
    at[0] = Cell{ch, pen_.fg, pen_.bg, attributes, CellHalf::Left};
    at[1] = Cell{ch, pen_.fg, pen_.bg, attributes, CellHalf::Right};
  }
  screen_.touch(row_);
  column_ += width;
  const int last = std::max(column_ - width, edge - 1);
  if (column_ > last) {
    column_ = last;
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
    case 0x08: {  // BS
      wrapNext_ = false;
      const int limit = column_ >= left_ ? left_ : 0;
      if (column_ > limit) --column_;
      break;
    }
    case 0x09:  // HT
      tab(1);
      break;
    case 0x0A:  // LF, VT, FF
    case 0x0B:
    case 0x0C:
      wrapNext_ = false;
      index();
      if (inputModes_.lineFeedNewLine) carriageReturn();
      break;
    case 0x0D:  // CR
      wrapNext_ = false;
      carriageReturn();
      break;
    case 0x0E:  // SO, SI: the host's terminal alone shifts character sets
    case 0x0F:
      if (profile_.xterm()) charsets_.gl = control == 0x0E ? 1 : 0;
      break;
    default:  // ENQ, BEL, NUL, CAN, SUB...: nothing on the screen
      break;
  }
}

void TerminalState::carriageReturn() { column_ = originMode_ || column_ >= left_ ? left_ : 0; }

void TerminalState::index() {
  if (row_ == bottom_ && inColumns()) {
    scrollRegionUp(1);
  } else if (row_ < screen_.rows() - 1) {
    ++row_;
  }
}

void TerminalState::reverseIndex() {
  if (row_ == top_ && inColumns()) {
    scrollRegionDown(1);
  } else if (row_ > 0) {
    --row_;
  }
}

void TerminalState::scrollRegionUp(int count) {
  if (fullWidth()) {
    screen_.scrollUp(top_, bottom_, count, blank());
  } else {
    screen_.scrollColumnsUp(top_, bottom_, left_, right_, count, blank());
  }
}

void TerminalState::scrollRegionDown(int count) {
  if (fullWidth()) {
    screen_.scrollDown(top_, bottom_, count, blank());
  } else {
    screen_.scrollColumnsDown(top_, bottom_, left_, right_, count, blank());
  }
}

void TerminalState::moveTo(int row, int column) {
  row_ = std::clamp(row, 0, screen_.rows() - 1);
  column_ = std::clamp(column, 0, screen_.columns() - 1);
  wrapNext_ = false;
}

void TerminalState::moveInOrigin(int row, int column) {
  if (originMode_) {
    moveTo(std::min(top_ + std::max(0, row), bottom_), std::min(left_ + std::max(0, column), right_));
  } else {
    moveTo(row, column);
  }
}

void TerminalState::tab(int count) {
  wrapNext_ = false;
  const int last = column_ <= right_ ? right_ : screen_.columns() - 1;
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

void TerminalState::resetMargins() {
  top_ = 0;
  bottom_ = screen_.rows() - 1;
  left_ = 0;
  right_ = screen_.columns() - 1;
}

void TerminalState::save() { savedSlot() = {row_, column_, pen_, originMode_, wrapNext_, charsets_, true}; }

void TerminalState::restore() {
  const Saved saved = savedSlot();
  originMode_ = saved.originMode;
  pen_ = saved.pen;
  if (!profile_.xterm()) return moveTo(saved.row, saved.column);
  moveInOrigin(saved.row - (originMode_ ? top_ : 0), saved.column - (originMode_ ? left_ : 0));
  charsets_ = saved.saved ? saved.charsets : Charsets{};
  wrapNext_ = saved.wrapNext;
}

void TerminalState::escDispatch(const VtSequence& s) {
  if (s.collected != 0) {  // character set choices and the like
    if (profile_.xterm()) hostEsc(s);
    return;
  }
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
      wrapNext_ = false;
      index();
      carriageReturn();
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
    default:
      if (profile_.xterm()) hostEsc(s);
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
  if (profile_.xterm()) return hostCsi(s);
  // Private sequences other than the DEC modes ('?') belong to terminals this one is not.
  const bool decMode = s.collected == u'?' && (s.final == u'h' || s.final == u'l');
  if ((s.collected != 0 && !decMode) || s.colons != 0) return;
  dispatchCsi(s);
}

void TerminalState::dispatchCsi(const VtSequence& s) {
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

void TerminalState::cursorForward(const VtSequence& s) {
  const int limit = column_ <= right_ ? right_ : screen_.columns() - 1;
  moveTo(row_, std::min(limit, column_ + s.param(0)));
}

void TerminalState::cursorBack(const VtSequence& s) {
  const int limit = column_ >= left_ ? left_ : 0;
  moveTo(row_, std::max(limit, column_ - s.param(0)));
}

void TerminalState::nextLine(const VtSequence& s) {
  cursorDown(s);
  carriageReturn();
}

void TerminalState::previousLine(const VtSequence& s) {
  cursorUp(s);
  carriageReturn();
}

void TerminalState::column(const VtSequence& s) {
  int column = s.param(0) - 1;
  if (originMode_) column = std::min(left_ + column, right_);
  moveTo(row_, column);
}

void TerminalState::position(const VtSequence& s) { moveInOrigin(s.param(0) - 1, s.param(1) - 1); }

void TerminalState::line(const VtSequence& s) {
  int row = firstRow() + s.param(0) - 1;
  if (originMode_) row = std::min(row, bottom_);
  moveTo(row, column_);
}

void TerminalState::forwardTab(const VtSequence& s) { tab(s.param(0)); }

void TerminalState::backTab(const VtSequence& s) {
  wrapNext_ = false;
  const int limit = column_ >= left_ ? left_ : 0;
  for (int count = s.param(0); count > 0 && column_ > limit; --count) {
    do {
      --column_;
    } while (column_ > limit && !tabs_[static_cast<std::size_t>(column_)]);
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

// Lines are inserted and deleted within the margins, from the cursor's row down.
void TerminalState::insertLines(const VtSequence& s) {
  if (!inRegion() || !inColumns()) return;
  if (fullWidth()) {
    screen_.scrollDown(row_, bottom_, s.param(0), blank());
  } else {
    screen_.scrollColumnsDown(row_, bottom_, left_, right_, s.param(0), blank());
  }
  moveTo(row_, left_);
}

void TerminalState::deleteLines(const VtSequence& s) {
  if (!inRegion() || !inColumns()) return;
  if (fullWidth()) {
    screen_.deleteRows(row_, bottom_, s.param(0), blank());
  } else {
    screen_.scrollColumnsUp(row_, bottom_, left_, right_, s.param(0), blank());
  }
  moveTo(row_, left_);
}

void TerminalState::insertCharacters(const VtSequence& s) {
  wrapNext_ = false;
  if (inColumns()) screen_.insertCells(row_, column_, s.param(0), blank(), right_ + 1);
}

void TerminalState::deleteCharacters(const VtSequence& s) {
  wrapNext_ = false;
  if (inColumns()) screen_.deleteCells(row_, column_, s.param(0), blank(), right_ + 1);
}

void TerminalState::scrollUp(const VtSequence& s) { scrollRegionUp(s.param(0)); }

void TerminalState::scrollDown(const VtSequence& s) { scrollRegionDown(s.param(0)); }

void TerminalState::scrollRegion(const VtSequence& s) {
  const int top = s.param(0) - 1;
  const int bottom = std::min(s.param(1, screen_.rows()), screen_.rows()) - 1;
  if (top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
  home();
}

// With left and right margins on, CSI s sets them (DECSLRM); otherwise it saves the cursor.
void TerminalState::saveCursor(const VtSequence& s) {
  if (!leftRightMode_) return save();
  const int left = s.param(0) - 1;
  const int right = std::min(s.param(1, screen_.columns()), screen_.columns()) - 1;
  if (left >= right) return;
  left_ = left;
  right_ = right;
  home();
}

// --- modes and rendition ---

void TerminalState::setModes(const VtSequence& s) { setMode(s, true); }

void TerminalState::resetModes(const VtSequence& s) { setMode(s, false); }

void TerminalState::setMode(const VtSequence& s, bool on) {
  const bool dec = s.collected == u'?';
  for (int i = 0; i < s.paramCount; ++i) {
    const int mode = s.params[static_cast<std::size_t>(i)];
    if (!dec) {
      if (mode == 4) {
        insertMode_ = on;
      } else if (mode == 20 && profile_.xterm()) {
        inputModes_.lineFeedNewLine = on;
      }
      continue;
    }
    switch (mode) {
      case 1:
        inputModes_.applicationCursorKeys = on;
        break;
      case 6:
        originMode_ = on;
        home();
        break;
      case 7:
        autoWrap_ = on;
        if (!on) wrapNext_ = false;
        break;
      case 25:
        cursorVisible_ = on;
        break;
      default:
        if (profile_.xterm()) setDecMode(mode, on);
        break;
    }
  }
}

void TerminalState::graphicRendition(const VtSequence& s) {
  applyGraphicRendition(pen_, s, profile_.xterm());
}

// --- whole screen ---

void TerminalState::clearScreen() {
  screen_.fillAll(Cell{});
  moveTo(0, 0);
}

void TerminalState::reset() {
  if (wideColumns_) setGrid(screen_.rows(), kNarrowColumns);
  if (screen_.alternate()) screen_.setAlternate(false, blank());
  resetModes();
  clearScreen();
}

void TerminalState::resize(int rows, int columns) {
  if (!profile_.xterm()) {
    const Screen::Moved moved = screen_.resize(rows, columns, row_, 0, blank());
    resetMargins();
    resetTabs();
    moveTo(row_ - moved.shown, column_);
    return;
  }
  setGrid(rows, columns);
}

// The host's terminal keeps its tab stops and saved cursors across a new size, as xterm does.
void TerminalState::setGrid(int rows, int columns) {
  Saved& other = saved_[screen_.alternate() ? 0 : 1];
  const Screen::Moved moved = screen_.resize(rows, columns, row_, other.row, blank());
  other.row = std::max(0, other.row - moved.other);
  Saved& own = savedSlot();
  own.row = std::max(0, own.row - moved.shown);
  resetMargins();
  const std::size_t before = tabs_.size();
  tabs_.resize(static_cast<std::size_t>(screen_.columns()), false);
  for (std::size_t c = before; c < tabs_.size(); ++c) tabs_[c] = c % kTabWidth == 0;
  moveTo(row_ - moved.shown, column_);
}

void TerminalState::setProfile(const TerminalProfile& profile) {
  if (profile_.xterm() && !profile.xterm()) leaveHost();
  profile_ = profile;
  hostLook_ = profile.xterm() ? kHostTerminal : 0;
}

void TerminalState::callEnded() { pen_ = Pen{}; }
