// The xterm-class terminal's sequences beyond the service's: modes, reports,
// character sets, the alternate screen, the title and the host's colours.
#include "core/emulation/terminal_state.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace {

// Device attributes: a VT100 with the advanced video option, as xterm started
// as `-ti vt100` says; the secondary ones name a VT100 (0) of this terminal's
// own version 1.0, so that no host takes it for an xterm of some patch level
// and asks for what only xterm has.
constexpr char kPrimaryAttributes[] = "\x1b[?1;2c";
constexpr char kSecondaryAttributes[] = "\x1b[>0;10;0c";

// How many titles XTWINOPS 22 keeps for 23 to bring back.
constexpr std::size_t kMostTitles = 10;

// X11's rgb:R/G/B (one to four hex digits each) or #RGB to #RRRRGGGGBBBB, as 0xRRGGBB.
std::optional<std::uint32_t> colourSpec(QStringView spec) {
  auto scaled = [](QStringView digits) -> std::optional<std::uint32_t> {
    if (digits.isEmpty() || digits.size() > 4) return std::nullopt;
    bool ok = false;
    const unsigned value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const unsigned most = (1u << (4 * digits.size())) - 1;
    return (value * 255 + most / 2) / most;
  };
  std::array<std::optional<std::uint32_t>, 3> parts;
  if (spec.startsWith(u"rgb:")) {
    const QList<QStringView> fields = spec.mid(4).split(u'/');
    if (fields.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) parts[static_cast<std::size_t>(i)] = scaled(fields[i]);
  } else if (spec.startsWith(u'#') && spec.size() > 1 && (spec.size() - 1) % 3 == 0 && spec.size() <= 13) {
    const qsizetype n = (spec.size() - 1) / 3;
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      const unsigned value = spec.mid(1 + i * n, n).toUInt(&ok, 16);
      if (ok) parts[static_cast<std::size_t>(i)] = n == 1 ? value << 4 : value >> (4 * (n - 2));
    }
  }
  if (!parts[0] || !parts[1] || !parts[2]) return std::nullopt;
  return *parts[0] << 16 | *parts[1] << 8 | *parts[2];
}

}  // namespace

void TerminalState::reply(const QByteArray& bytes) {
  if (replies_.size() + bytes.size() <= kMostReplies) replies_ += bytes;
}

void TerminalState::hostEsc(const VtSequence& s) {
  switch (s.collected) {
    case u'(':
    case u')':
    case u'*':
    case u'+':
      charsets_.designate(static_cast<int>(s.collected - u'('), s.final);
      break;
    case u'#':
      if (s.final == u'8') alignmentPattern();
      break;
    case 0:
      if (s.final == u'=' || s.final == u'>') {
        inputModes_.applicationKeypad = s.final == u'=';
      } else if (s.final == u'l') {  // memory lock: the rows above the cursor stay
        if (row_ < bottom_) top_ = row_;
      } else if (s.final == u'm') {
        top_ = 0;
      }
      break;
    default:
      break;
  }
}

void TerminalState::hostCsi(const VtSequence& s) {
  // Sub-parameters belong to the rendition's colours and underlines alone.
  if (s.colons != 0 && !(s.collected == 0 && s.final == u'm')) return;
  constexpr std::uint32_t kDecRequest = u'?' << 8 | u'$';
  switch (s.collected) {
    case 0:
      switch (s.final) {
        case u'b':
          return repeatCharacter(s);
        case u'c':
          return deviceAttributes(s);
        case u'n':
          return deviceStatus(s);
        case u'x':
          return terminalParameters(s);
        case u't':
          return windowOperation(s);
        default:
          return dispatchCsi(s);
      }
    case u'?':
      if (s.final == u'h' || s.final == u'l') return setMode(s, s.final == u'h');
      if (s.final == u'n') return deviceStatus(s);
      return;
    case u'>':
      if (s.final == u'c' && s.rawParam(0) == 0) reply(QByteArray(kSecondaryAttributes));
      return;
    case u'!':
      if (s.final == u'p') softReset();
      return;
    case u' ':
      if (s.final == u'@' || s.final == u'A') scrollColumns(s.param(0), s.final == u'@');
      return;
    case u'$':
    case kDecRequest:
      if (s.final == u'p') reportMode(s);
      return;
    default:
      return;
  }
}

// --- modes ---

void TerminalState::setDecMode(int mode, bool on) {
  using Mouse = InputModes::Mouse;
  using Encoding = InputModes::MouseEncoding;
  auto mouse = [&](Mouse which) { inputModes_.mouse = on ? which : Mouse::Off; };
  auto encoding = [&](Encoding which) {
    if (on) {
      inputModes_.mouseEncoding = which;
    } else if (inputModes_.mouseEncoding == which) {
      inputModes_.mouseEncoding = Encoding::Default;
    }
  };
  switch (mode) {
    case 3:
      if (allowColumnMode_) setColumnMode(on);
      break;
    case 5:
      if (reverseScreen_ != on) screen_.touch(0, screen_.rows() - 1);
      reverseScreen_ = on;
      break;
    case 9:
      mouse(Mouse::Press);
      break;
    case 12:
      cursorBlinks_ = on;
      break;
    case 40:
      allowColumnMode_ = on;
      break;
    case 47:
    case 1047:
    case 1048:
    case 1049:
      switchScreen(mode, on);
      break;
    case 66:
      inputModes_.applicationKeypad = on;
      break;
    case 69:
      leftRightMode_ = on;
      if (!on) {
        left_ = 0;
        right_ = screen_.columns() - 1;
      }
      break;
    case 1000:
      mouse(Mouse::PressRelease);
      break;
    case 1002:
      mouse(Mouse::ButtonMotion);
      break;
    case 1003:
      mouse(Mouse::AnyMotion);
      break;
    case 1004:
      inputModes_.focusEvents = on;
      break;
    case 1005:
      encoding(Encoding::Utf8);
      break;
    case 1006:
      encoding(Encoding::Sgr);
      break;
    case 1015:
      encoding(Encoding::Urxvt);
      break;
    case 2004:
      inputModes_.bracketedPaste = on;
      break;
    default:
      break;
  }
}

// DECCOLM, once the host allowed it (mode 40): the screen emptied at 80 or
// 132 columns, the margins reset and the cursor at the top left.
void TerminalState::setColumnMode(bool wide) {
  screen_.fillAll(blank());
  if (wide != wideColumns_ || screen_.columns() != (wide ? kWideColumns : kNarrowColumns))
    setGrid(screen_.rows(), wide ? kWideColumns : kNarrowColumns);
  wideColumns_ = wide;
  resetMargins();
  home();
}

// 47 switches screens; 1047 also empties the alternate one as it leaves it;
// 1048 saves or restores the cursor; 1049 does both, saving the cursor on the
// normal screen and emptying the alternate one as it comes.
void TerminalState::switchScreen(int mode, bool on) {
  switch (mode) {
    case 47:
      screen_.setAlternate(on, Cell{});
      break;
    case 1047:
      if (!on && screen_.alternate()) screen_.fillAll(blank());
      screen_.setAlternate(on, Cell{});
      break;
    case 1048:
      if (on) {
        save();
      } else {
        restore();
      }
      break;
    default:
      if (on) {
        save();
        screen_.setAlternate(true, Cell{});
        screen_.fillAll(blank());
        wrapNext_ = false;
      } else {
        screen_.setAlternate(false, Cell{});
        restore();
      }
      break;
  }
}

int TerminalState::modeState(int mode, bool dec) const {
  using Mouse = InputModes::Mouse;
  using Encoding = InputModes::MouseEncoding;
  auto state = [](bool on) { return on ? 1 : 2; };
  if (!dec) {
    if (mode == 4) return state(insertMode_);
    if (mode == 20) return state(inputModes_.lineFeedNewLine);
    return 0;
  }
  switch (mode) {
    case 1:
      return state(inputModes_.applicationCursorKeys);
    case 3:
      return state(wideColumns_);
    case 5:
      return state(reverseScreen_);
    case 6:
      return state(originMode_);
    case 7:
      return state(autoWrap_);
    case 9:
      return state(inputModes_.mouse == Mouse::Press);
    case 12:
      return state(cursorBlinks_);
    case 25:
      return state(cursorVisible_);
    case 40:
      return state(allowColumnMode_);
    case 47:
    case 1047:
    case 1049:
      return state(screen_.alternate());
    case 1048:
      return state(saved_[screen_.alternate() ? 1 : 0].saved);
    case 66:
      return state(inputModes_.applicationKeypad);
    case 69:
      return state(leftRightMode_);
    case 1000:
      return state(inputModes_.mouse == Mouse::PressRelease);
    case 1002:
      return state(inputModes_.mouse == Mouse::ButtonMotion);
    case 1003:
      return state(inputModes_.mouse == Mouse::AnyMotion);
    case 1004:
      return state(inputModes_.focusEvents);
    case 1005:
      return state(inputModes_.mouseEncoding == Encoding::Utf8);
    case 1006:
      return state(inputModes_.mouseEncoding == Encoding::Sgr);
    case 1015:
      return state(inputModes_.mouseEncoding == Encoding::Urxvt);
    case 2004:
      return state(inputModes_.bracketedPaste);
    default:
      return 0;
  }
}

void TerminalState::reportMode(const VtSequence& s) {
  const bool dec = s.collected != u'$';
  const int mode = s.rawParam(0);
  reply((dec ? QByteArrayLiteral("\x1b[?") : QByteArrayLiteral("\x1b[")) + QByteArray::number(mode) + ';' +
        QByteArray::number(modeState(mode, dec)) + QByteArrayLiteral("$y"));
}

// SL and SR: the scrolling region's columns move left or right, within the margins.
void TerminalState::scrollColumns(int count, bool left) {
  for (int r = top_; r <= bottom_; ++r) {
    if (left) {
      screen_.deleteCells(r, left_, count, blank(), right_ + 1);
    } else {
      screen_.insertCells(r, left_, count, blank(), right_ + 1);
    }
  }
}

// DECSTR, as xterm does it: what a program may have left set goes, the screen stays.
void TerminalState::softReset() {
  cursorVisible_ = true;
  cursorBlinks_ = false;
  leftRightMode_ = false;
  resetMargins();
  originMode_ = false;
  pen_ = Pen{};
  resetHostColours({});
  charsets_ = {};
  inputModes_.applicationCursorKeys = false;
  inputModes_.applicationKeypad = false;
  autoWrap_ = true;
  insertMode_ = false;
  save();
  savedSlot().row = 0;
  savedSlot().column = 0;
}

// DECALN: the screen full of E, the margins and origin mode reset, the cursor at the top left.
void TerminalState::alignmentPattern() {
  originMode_ = false;
  pen_.attributes = 0;
  resetMargins();
  screen_.fillAll(Cell{U'E'});
  moveTo(0, 0);
}

void TerminalState::resetHostModes() {
  charsets_ = {};
  lastPrinted_ = 0;
  cursorBlinks_ = false;
  if (reverseScreen_) screen_.touch(0, screen_.rows() - 1);
  reverseScreen_ = false;
  leftRightMode_ = false;
  wideColumns_ = false;
  resetHostColours({});
  titles_.clear();
}

void TerminalState::resetModes() {
  resetHostModes();
  pen_ = Pen{};
  resetMargins();
  autoWrap_ = true;
  originMode_ = false;
  insertMode_ = false;
  cursorVisible_ = true;
  inputModes_ = InputModes();
  saved_ = {};
  resetTabs();
}

void TerminalState::leaveHost() {
  if (screen_.alternate()) {
    screen_.setAlternate(false, Cell{});
    if (saved_[0].saved) moveTo(saved_[0].row, saved_[0].column);
  }
  resetModes();
  allowColumnMode_ = false;
  wrapNext_ = false;
  replies_.clear();
  setTitle({});
}

// --- reports ---

void TerminalState::repeatCharacter(const VtSequence& s) {
  if (lastPrinted_ == 0 || widthOf(lastPrinted_) == 0) return;
  const int count = std::min(s.param(0), screen_.rows() * screen_.columns());
  const char32_t ch = lastPrinted_;
  print(QString::fromUcs4(&ch, 1).repeated(count));
}

void TerminalState::deviceAttributes(const VtSequence& s) {
  if (s.rawParam(0) == 0) reply(QByteArray(kPrimaryAttributes));
}

// DSR 5 (status) and 6 (the cursor's place, from the margins' corner in origin mode).
void TerminalState::deviceStatus(const VtSequence& s) {
  const bool dec = s.collected == u'?';
  if (s.rawParam(0) == 5 && !dec) {
    reply(QByteArrayLiteral("\x1b[0n"));
  } else if (s.rawParam(0) == 6) {
    const int row = row_ - (originMode_ ? top_ : 0) + 1;
    const int column = column_ - (originMode_ ? left_ : 0) + 1;
    reply((dec ? QByteArrayLiteral("\x1b[?") : QByteArrayLiteral("\x1b[")) + QByteArray::number(row) + ';' +
          QByteArray::number(column) + 'R');
  }
}

// DECREQTPARM, as xterm's VT100 answers it: no parity, 8 bits, 19200 bit/s both ways.
void TerminalState::terminalParameters(const VtSequence& s) {
  const int request = s.rawParam(0);
  if (request > 1) return;
  reply(QByteArrayLiteral("\x1b[") + QByteArray::number(request + 2) +
        QByteArrayLiteral(";1;1;128;128;1;0x"));
}

// XTWINOPS: only keeping the title (22) and bringing it back (23); xterm's
// other window operations and reports are off by default there, and here.
void TerminalState::windowOperation(const VtSequence& s) {
  const int op = s.rawParam(0);
  const int which = s.rawParam(1);
  if (which != 0 && which != 2) return;
  if (op == 22) {
    if (titles_.size() == kMostTitles) titles_.erase(titles_.begin());
    titles_.push_back(title_);
  } else if (op == 23 && !titles_.empty()) {
    const QString title = titles_.back();
    titles_.pop_back();
    setTitle(title);
  }
}

// --- title and colours ---

void TerminalState::oscDispatch(QStringView text) {
  if (!profile_.xterm()) return;
  const qsizetype semicolon = text.indexOf(u';');
  const QStringView code = semicolon < 0 ? text : text.left(semicolon);
  const QStringView rest = semicolon < 0 ? QStringView() : text.mid(semicolon + 1);
  if ((code == u"0" || code == u"2") && semicolon >= 0) {
    setTitle(rest);
  } else if (code == u"4") {
    setHostColours(rest);
  } else if (code == u"104") {
    resetHostColours(rest);
  }
}

void TerminalState::setTitle(QStringView title) {
  QString plain;
  plain.reserve(title.size());
  for (const QChar c : title)
    if (c.category() != QChar::Other_Control) plain.append(c);
  if (plain == title_) return;
  title_ = plain;
  titleChanged_ = true;
}

std::optional<QString> TerminalState::takeTitle() {
  if (!std::exchange(titleChanged_, false)) return std::nullopt;
  return title_;
}

// OSC 4: index;colour pairs. A query (?) is not answered.
void TerminalState::setHostColours(QStringView spec) {
  const QList<QStringView> fields = spec.split(u';');
  bool changed = false;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    bool ok = false;
    const int index = fields[i].toInt(&ok);
    const std::optional<std::uint32_t> colour = colourSpec(fields[i + 1]);
    if (!ok || index < 0 || index > 255 || !colour) continue;
    hostPalette_[static_cast<std::size_t>(index)] = *colour;
    hostPaletteSet_.set(static_cast<std::size_t>(index));
    changed = true;
  }
  if (changed) screen_.touch(0, screen_.rows() - 1);
}

// OSC 104: the listed entries, or all when none is listed, back to the table's own.
void TerminalState::resetHostColours(QStringView which) {
  if (hostPaletteSet_.none()) return;
  if (which.isEmpty()) {
    hostPaletteSet_.reset();
  } else {
    for (const QStringView field : which.split(u';')) {
      bool ok = false;
      const int index = field.toInt(&ok);
      if (ok && index >= 0 && index <= 255) hostPaletteSet_.reset(static_cast<std::size_t>(index));
    }
  }
  screen_.touch(0, screen_.rows() - 1);
}

std::optional<std::uint32_t> TerminalState::hostPaletteEntry(int index) const {
  if (index < 0 || index > 255 || !hostPaletteSet_.test(static_cast<std::size_t>(index))) return std::nullopt;
  return hostPalette_[static_cast<std::size_t>(index)];
}
