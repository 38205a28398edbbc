#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// An escape or control sequence as the parser collected it.
struct VtSequence {
  static constexpr int kMaxParams = 32;
  static constexpr int kMaxParamValue = 9999;

  // Only the first paramCount count: the parser clears each as it begins.
  std::array<int, kMaxParams> params{};
  int paramCount = 0;
  // Bit i: parameter i followed a colon, a sub-parameter of the one before.
  std::uint32_t colons = 0;
  // Intermediate and private-marker characters in order, packed one per byte
  // ('?' alone is u'?'); 0 when there are none.
  std::uint32_t collected = 0;
  bool tooMany = false;  // more characters collected than a sequence of this terminal has
  char16_t final = 0;

  // Parameter i; a missing or zero one gives the fallback, as the VT100 treats them.
  int param(int i, int fallback = 1) const { return i < paramCount && params[i] > 0 ? params[i] : fallback; }
  // Parameter i as sent; 0 when missing.
  int rawParam(int i) const { return i < paramCount ? params[i] : 0; }
  bool subParameter(int i) const { return i < paramCount && (colons >> i & 1) != 0; }
  // How many sub-parameters follow parameter i.
  int subParameters(int i) const {
    int n = 0;
    while (subParameter(i + 1 + n)) ++n;
    return n;
  }
};

// Receives what the parser recognises.
class VtHandler {
 public:
  virtual ~VtHandler() = default;
  // A run of printable characters (surrogate pairs may be among them).
  virtual void print(QStringView text) = 0;
  virtual void execute(char16_t control) = 0;
  virtual void escDispatch(const VtSequence& sequence) = 0;
  virtual void csiDispatch(const VtSequence& sequence) = 0;
  // An operating system command's text (OSC ... BEL or ST), up to kMaxOscLength.
  virtual void oscDispatch(QStringView text) = 0;
};

// The host's output, after the DEC VT parser's state diagram, fed with text
// the code page 932 decoder has already made whole: a trail byte that looks
// like ASCII or a lead byte in the C1 range arrives as part of its character
// and is never taken for a control. C1 code points never act as controls
// either. An operating system command (OSC) is handed over whole when it
// ends, unless it is longer than any this terminal takes; the other control
// strings (DCS, SOS, PM, APC) are read to their end and dropped. A character
// outside ASCII in the middle of an escape sequence ends the sequence and is
// printed, so a broken sequence never swallows the host's Japanese text.
class VtParser {
 public:
  static constexpr qsizetype kMaxOscLength = 4096;

  enum class State : std::uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    ControlString,
    OscString,
  };

  explicit VtParser(VtHandler& handler) : handler_(handler) {}

  void feed(QStringView text);

 private:
  void perform(std::uint8_t action, char16_t c);
  void enter(State next) {
    state_ = next;
    if (next == State::Escape || next == State::CsiEntry) {
      sequence_.paramCount = 0;
      sequence_.colons = 0;
      sequence_.collected = 0;
      sequence_.tooMany = false;
    } else if (next == State::OscString) {
      osc_.clear();
      oscTooLong_ = false;
    }
  }
  void oscCharacter(char16_t c);

  VtHandler& handler_;
  State state_ = State::Ground;
  VtSequence sequence_;
  QString osc_;
  bool oscTooLong_ = false;
};
