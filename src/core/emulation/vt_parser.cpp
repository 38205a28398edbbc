#include "core/emulation/vt_parser.h"

#include <algorithm>

namespace {

using State = VtParser::State;

enum Action : std::uint8_t { kNone, kPrint, kExecute, kCollect, kParam, kEscDispatch, kCsiDispatch };

struct Transition {
  std::uint8_t action = kNone;
  State next = State::Ground;
};

constexpr int kStates = static_cast<int>(State::OscString) + 1;
using Table = std::array<std::array<Transition, 128>, kStates>;

// The transitions of the DEC parser for the 7-bit characters, one row per state.
constexpr Table buildTable() {
  Table table{};
  auto set = [&table](State s, int from, int to, std::uint8_t action, State next) {
    for (int c = from; c <= to; ++c) table[static_cast<int>(s)][c] = {action, next};
  };
  for (int i = 0; i < kStates; ++i) {
    const auto s = static_cast<State>(i);
    const std::uint8_t c0 = s == State::ControlString ? kNone : kExecute;
    set(s, 0x00, 0x1F, c0, s);
    set(s, 0x20, 0x7F, kNone, s);
    // Anywhere: CAN and SUB cancel, ESC starts over.
    set(s, 0x18, 0x18, kExecute, State::Ground);
    set(s, 0x1A, 0x1A, kExecute, State::Ground);
    set(s, 0x1B, 0x1B, kNone, State::Escape);
  }
  set(State::Ground, 0x20, 0x7E, kPrint, State::Ground);

  set(State::Escape, 0x20, 0x2F, kCollect, State::EscapeIntermediate);
  set(State::Escape, 0x30, 0x7E, kEscDispatch, State::Ground);
  set(State::Escape, '[', '[', kNone, State::CsiEntry);
  set(State::Escape, ']', ']', kNone, State::OscString);
  for (const char c : {'P', 'X', '^', '_'}) set(State::Escape, c, c, kNone, State::ControlString);

  set(State::EscapeIntermediate, 0x20, 0x2F, kCollect, State::EscapeIntermediate);
  set(State::EscapeIntermediate, 0x30, 0x7E, kEscDispatch, State::Ground);

  set(State::CsiEntry, 0x20, 0x2F, kCollect, State::CsiIntermediate);
  set(State::CsiEntry, 0x30, 0x39, kParam, State::CsiParam);
  set(State::CsiEntry, ':', ';', kParam, State::CsiParam);
  set(State::CsiEntry, 0x3C, 0x3F, kCollect, State::CsiParam);
  set(State::CsiEntry, 0x40, 0x7E, kCsiDispatch, State::Ground);

  set(State::CsiParam, 0x20, 0x2F, kCollect, State::CsiIntermediate);
  set(State::CsiParam, 0x30, 0x39, kParam, State::CsiParam);
  set(State::CsiParam, ':', ';', kParam, State::CsiParam);
  set(State::CsiParam, 0x3C, 0x3F, kNone, State::CsiIgnore);
  set(State::CsiParam, 0x40, 0x7E, kCsiDispatch, State::Ground);

  set(State::CsiIntermediate, 0x20, 0x2F, kCollect, State::CsiIntermediate);
  set(State::CsiIntermediate, 0x30, 0x3F, kNone, State::CsiIgnore);
  set(State::CsiIntermediate, 0x40, 0x7E, kCsiDispatch, State::Ground);

  set(State::CsiIgnore, 0x40, 0x7E, kNone, State::Ground);

  // BEL ends an OSC string as well as ST does.
  set(State::ControlString, 0x07, 0x07, kNone, State::Ground);
  return table;
}

constexpr Table kTable = buildTable();

// Printed in the ground state without a look at the table: the hot path.
constexpr bool printable(char16_t c) { return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0); }

}  // namespace

void VtParser::feed(QStringView text) {
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
    if (state_ == State::Ground) {
      const char16_t* run = p;
      while (p < end && printable(*p)) ++p;
      if (p != run) handler_.print(QStringView(run, p - run));
      if (p == end) return;
    }
    const char16_t c = *p++;
    if (state_ == State::OscString) {
      oscCharacter(c);
      continue;
    }
    if (c >= 0x80) {
      if (state_ != State::Ground && state_ != State::ControlString) {
        state_ = State::Ground;
        --p;
      }
      continue;
    }
    const Transition t = kTable[static_cast<int>(state_)][c];
    perform(t.action, c);
    if (t.next != state_ || c == 0x1B) enter(t.next);
  }
}

// BEL or ESC ends the string (ESC as the start of ST, or of whatever the host
// sends after a string it did not end); CAN and SUB cancel it. Other controls
// inside it are dropped.
void VtParser::oscCharacter(char16_t c) {
  if (c == 0x07 || c == 0x1B) {
    if (!oscTooLong_) handler_.oscDispatch(osc_);
    enter(c == 0x1B ? State::Escape : State::Ground);
  } else if (c == 0x18 || c == 0x1A) {
    enter(State::Ground);
  } else if (c >= 0x20 && !oscTooLong_) {
    if (osc_.size() < kMaxOscLength) {
      osc_.append(QChar(c));
    } else {
      oscTooLong_ = true;
      osc_.clear();
    }
  }
}

void VtParser::perform(std::uint8_t action, char16_t c) {
  switch (action) {
    case kPrint:
      handler_.print(QStringView(&c, 1));
      break;
    case kExecute:
      handler_.execute(c);
      break;
    case kCollect:
      if (sequence_.collected > 0xFFFF) {
        sequence_.tooMany = true;
      } else {
        sequence_.collected = (sequence_.collected << 8) | c;
      }
      break;
    case kParam:
      if (sequence_.paramCount == 0) {
        sequence_.paramCount = 1;
        sequence_.params[0] = 0;
      }
      if (c == u';' || c == u':') {
        if (sequence_.paramCount < VtSequence::kMaxParams) {
          sequence_.params[static_cast<std::size_t>(sequence_.paramCount)] = 0;
          if (c == u':') sequence_.colons |= 1u << sequence_.paramCount;
          ++sequence_.paramCount;
        } else {
          sequence_.tooMany = true;
        }
      } else {
        int& value = sequence_.params[static_cast<std::size_t>(sequence_.paramCount - 1)];
        value = std::min(VtSequence::kMaxParamValue, value * 10 + (c - u'0'));
      }
      break;
    case kEscDispatch:
      sequence_.final = c;
      if (!sequence_.tooMany) handler_.escDispatch(sequence_);
      break;
    case kCsiDispatch:
      sequence_.final = c;
      if (!sequence_.tooMany) handler_.csiDispatch(sequence_);
      break;
    default:
      break;
  }
}
