/*
 * Turns mouse presses, releases, motion and wheel steps into the byte sequences a terminal program
 * reads, in the form its current input modes ask for. Each event method first checks the mouse
 * mode and returns an empty array when that mode does not report the event; otherwise it builds a
 * button code and hands it to one shared encoder. Two pieces of state link the events: the buttons
 * held, which decide drag reports, and the last reported cell, which suppresses repeated motion.
 */
#include "terminal/mouse_report.h"

#include <algorithm>

namespace {

using Mouse = InputModes::Mouse;
using Encoding = InputModes::MouseEncoding;

constexpr int kReleased = 3;
constexpr int kMotion = 32;
constexpr int kWheel = 64;
// xterm's own bytes and its UTF-8 form stop at these positions (from 0);
// a position past them is sent as a NUL byte, as xterm does.
constexpr int kByteLimit = 255 - 32;
// The largest position sent is 2014: 2014 + 33 = 2047, the last value two UTF-8 bytes can hold.
constexpr int kUtf8Limit = 2047 - 32;

int modifierBits(Qt::KeyboardModifiers modifiers) {
  return (modifiers.testFlag(Qt::AltModifier) ? 8 : 0) | (modifiers.testFlag(Qt::ControlModifier) ? 16 : 0);
}

// One value as xterm's UTF-8 form writes it: one byte below 128, else two.
void appendUtf8(QByteArray& out, int value) {
  if (value < 128) {
    out += static_cast<char>(value);
    return;
  }
  out += static_cast<char>(0xC0 + (value >> 6));
  out += static_cast<char>(0x80 + (value & 0x3F));
}

void appendPosition(QByteArray& out, int value, Encoding encoding) {
  const int limit = encoding == Encoding::Utf8 ? kUtf8Limit : kByteLimit;
  if (value >= limit) {
    out += '\0';
  } else if (encoding == Encoding::Utf8) {
    // Cells count from 0 and the protocol from 1, on top of the offset of 32: column 95 becomes
    // 128, sent as C2 80.
    appendUtf8(out, ' ' + value + 1);
  } else {
    out += static_cast<char>(' ' + value + 1);
  }
}

}  // namespace

QByteArray MouseReports::report(int code, bool released, QPoint cell, const InputModes& modes) {
  // Stored before clamping, so motion compares the cells as the caller gave them.
  last_ = cell;
  const int column = std::max(0, cell.x());
  const int row = std::max(0, cell.y());
  switch (modes.mouseEncoding) {
    case Encoding::Sgr:
      return "\x1b[<" + QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';' +
             QByteArray::number(row + 1) + (released ? 'm' : 'M');
    case Encoding::Urxvt:
      return "\x1b[" + QByteArray::number(' ' + (released ? (code & ~3) | kReleased : code)) + ';' +
             QByteArray::number(column + 1) + ';' + QByteArray::number(row + 1) + 'M';
    case Encoding::Default:
    case Encoding::Utf8:
      break;
  }
  QByteArray out("\x1b[M");
  // This form has no separate release mark, so the low two bits become 3 and the modifiers stay:
  // 16 becomes 19.
  const int value = ' ' + (released ? (code & ~3) | kReleased : code);
  if (modes.mouseEncoding == Encoding::Utf8) {
    appendUtf8(out, value);
  } else {
    out += static_cast<char>(value);
  }
  appendPosition(out, column, modes.mouseEncoding);
  appendPosition(out, row, modes.mouseEncoding);
  return out;
}

QByteArray MouseReports::press(Button button, QPoint cell, Qt::KeyboardModifiers modifiers,
                               const InputModes& modes) {
  if (modes.mouse == Mouse::Off) return {};
  held_ |= 1U << button;
  if (modes.mouse == Mouse::Press) return report(button, false, cell, modes);
  return report(button | modifierBits(modifiers), false, cell, modes);
}

QByteArray MouseReports::release(Button button, QPoint cell, Qt::KeyboardModifiers modifiers,
                                 const InputModes& modes) {
  // Cleared before the mode check, or a button let go while releases go unreported would count as
  // held in later motion.
  held_ &= ~(1U << button);
  if (modes.mouse == Mouse::Off || modes.mouse == Mouse::Press) return {};
  return report(button | modifierBits(modifiers), true, cell, modes);
}

QByteArray MouseReports::motion(QPoint cell, Qt::KeyboardModifiers modifiers, const InputModes& modes) {
  const bool reported = modes.mouse == Mouse::AnyMotion || (modes.mouse == Mouse::ButtonMotion && held_ != 0);
  if (!reported || cell == last_) return {};
  // The lowest button held, or none (the release code).
  int button = kReleased;
  for (int b = Left; b <= Right; ++b) {
    if (held_ & (1U << b)) {
      button = b;
      break;
    }
  }
  // With no button held and no modifiers the code is 3 + 32 = 35.
  return report(button | kMotion | modifierBits(modifiers), false, cell, modes);
}

QByteArray MouseReports::wheel(bool up, QPoint cell, Qt::KeyboardModifiers modifiers,
                               const InputModes& modes) {
  if (modes.mouse == Mouse::Off || modes.mouse == Mouse::Press) return {};
  // A wheel step is never marked as held, so it has no release; down with Ctrl is 64 + 1 + 16 =
  // 81.
  return report(kWheel + (up ? 0 : 1) + modifierBits(modifiers), false, cell, modes);
}

void MouseReports::reset() {
  held_ = 0;
  // With no last cell, the next motion the mode allows is reported wherever it is.
  last_.reset();
}
