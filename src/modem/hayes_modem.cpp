/*
 * Plays a Hayes modem: its command lines, its dialling and its data mode, with no clock or line of
 * its own. The owner passes the time in, and collects in a ModemOutput the bytes for the terminal
 * and the far end and the news of calls placed, answered or ended. feed() takes each typed byte as
 * command text, as a key that stops a dial, or as data, according to the mode. Delays are kept as
 * deadlines, so the owner has to call tick() when nextDeadline() comes; otherwise a dial, an
 * escape or a DTR drop takes effect only at the next feed().
 */
#include "modem/hayes_modem.h"

#include "modem/modem_log.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Dialling times: off hook, each digit, then the far end's ringing and the
// modems' handshake, or the tone that tells of a failure.
constexpr qint64 kOffHookMs = 700;
constexpr qint64 kToneDigitMs = 100;
constexpr qint64 kPulseDigitMs = 600;
constexpr qint64 kRingMs = 2000;
constexpr qint64 kHandshakeMs = 1000;
constexpr qint64 kBusyToneMs = 1500;
constexpr qint64 kUnansweredRingMs = 6000;
// commandByte() stores one byte more than this, which is how execute() tells a line that is too
// long from one that just fits.
constexpr qsizetype kLongestCommand = 255;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits from `at` on, advancing past them; none when there are none.
std::optional<int> readNumber(const QByteArray& text, qsizetype& at) {
  std::optional<int> value;
  while (at < text.size() && text.at(at) >= '0' && text.at(at) <= '9') {
    // Held at 1000 so that a long run of digits cannot overflow: 99999 goes 9, 99, 999, 1000,
    // 1000. That is still above 255, the highest limit a caller checks, so it is refused there.
    value = std::min(value.value_or(0) * 10 + (text.at(at) - '0'), 1000);
    ++at;
  }
  return value;
}

}  // namespace

// The stored profile starts as the factory one, so a Z before any &W brings the factory settings
// back.
HayesModem::HayesModem(NumberPlan plan)
    : profile_(factoryProfile()), stored_(profile_), numberPlan_(std::move(plan)) {}

HayesModem::Profile HayesModem::factoryProfile() {
  Profile p;
  // S2 to S5 hold characters: escape, line end, line feed and backspace. They are read afresh at
  // each use, so a change to one counts from the next byte.
  p.s[2] = '+';
  p.s[3] = '\r';
  p.s[4] = '\n';
  p.s[5] = '\b';
  p.s[6] = 2;
  p.s[7] = 50;
  p.s[8] = 2;
  p.s[9] = 6;
  p.s[10] = 14;
  p.s[11] = 95;
  p.s[12] = 50;
  p.s[25] = 5;
  return p;
}

void HayesModem::feed(const QByteArray& bytes, qint64 now, ModemOutput& out) {
  if (!powered_) return;
  // Deadlines already due come before the bytes: an escape whose guard time has passed must enter
  // command mode first, or the command typed next would go to the far end.
  tick(now, out);
  for (const char c : bytes) {
    // The mode is looked at again for each byte, as one byte can change it: a carriage return may
    // start a dial, and the bytes after it in the same block then meet the Dialing case.
    switch (mode_) {
      case Mode::Command:
      case Mode::OnLineCommand:
        commandByte(c, now, out);
        break;
      case Mode::Dialing:
        // Any key stops a dial, except the line feed that may trail the command.
        if (c == static_cast<char>(profile_.s[4])) break;
        dialDoneAt_.reset();
        mode_ = Mode::Command;
        out.callEnded = true;
        report(Result::NoCarrier, out);
        break;
      case Mode::OnLine:
        onLineByte(c, now, out);
        break;
    }
  }
}

void HayesModem::tick(qint64 now, ModemOutput& out) {
  if (dialDoneAt_ && now >= *dialDoneAt_) finishDial(now, out);
  if (escapeDoneAt_ && now >= *escapeDoneAt_) {
    escapeDoneAt_.reset();
    // Three escapes and then a full guard time of silence leave data mode with the call still up.
    // Fewer than three were ordinary data and are sent on.
    if (heldEscapes_ == 3) {
      heldEscapes_ = 0;
      mode_ = Mode::OnLineCommand;
      report(Result::Ok, out);
    } else {
      flushEscape(out);
    }
  }
  if (dtrActsAt_ && now >= *dtrActsAt_) {
    dtrActsAt_.reset();
    actOnDtrDrop(out);
  }
}

// None when nothing is pending, as during a dial that nobody answers.
std::optional<qint64> HayesModem::nextDeadline() const {
  std::optional<qint64> next;
  for (const std::optional<qint64>& at : {dialDoneAt_, escapeDoneAt_, dtrActsAt_}) {
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

void HayesModem::fromRemote(const QByteArray& bytes, ModemOutput& out) {
  // In on-line command mode, too, the far end's bytes are dropped; they are not kept for the
  // return to data mode.
  if (mode_ == Mode::OnLine) out.toDte += bytes;
}

void HayesModem::carrierLost(ModemOutput& out) {
  if (!inCall()) return;
  mode_ = Mode::Command;
  heldEscapes_ = 0;
  escapeDoneAt_.reset();
  report(Result::NoCarrier, out);
}

void HayesModem::answerNow(int road, qint64 now, ModemOutput& out) {
  if (inCall() || mode_ == Mode::Dialing) return;
  // Straight to data mode: no CONNECT is reported to the terminal.
  enterDataMode(now);
  out.answeredBy = road;
}

void HayesModem::setDtr(bool on, qint64 now) {
  // Only the change from on to off starts the wait, so a repeated "off" does not put it back. The
  // factory S25 of 5 makes it 50 ms, and DTR coming back within that cancels it.
  if (on) {
    dtrActsAt_.reset();
  } else if (dtr_) {
    // S25: how long DTR must stay off before the modem acts, in hundredths of a second.
    dtrActsAt_ = now + qint64{profile_.s[25]} * 10;
  }
  dtr_ = on;
}

// --- command mode ---

void HayesModem::commandByte(char c, qint64 now, ModemOutput& out) {
  if (profile_.echo) out.toDte += c;
  if (c == static_cast<char>(profile_.s[3])) {
    // The line is emptied before it runs, so the next command starts clean whatever this one does.
    execute(std::exchange(commandLine_, {}), now, out);
  } else if (c == static_cast<char>(profile_.s[5])) {
    commandLine_.chop(1);
  } else if (c != static_cast<char>(profile_.s[4]) && commandLine_.size() <= kLongestCommand) {
    commandLine_ += c;
  }
}

void HayesModem::execute(const QByteArray& line, qint64 now, ModemOutput& out) {
  // Whatever comes before "AT" is noise the modem skips; a line without it is no command.
  const qsizetype at = line.toUpper().indexOf("AT");
  if (at < 0) return;
  // Its length only: a line typed while the modem is not on line may be anything, a password too.
  qCDebug(lcModem) << "command line of" << line.size() << "bytes";
  if (line.size() > kLongestCommand) return report(Result::Error, out);
  // No result means that a dial has begun: its word comes later, from finishDial() or from
  // whatever stops the dial.
  if (const std::optional<Result> result = run(line.mid(at + 2), now, out)) report(*result, out);
}

// Commands act one by one as they are read, and an error does not undo the ones before it:
// "ATE0X9" answers ERROR, since X stops at 4, yet the echo is off.
std::optional<HayesModem::Result> HayesModem::run(const QByteArray& commands, qint64 now, ModemOutput& out) {
  qsizetype i = 0;
  while (i < commands.size()) {
    const char c = upper(commands.at(i++));
    if (c == ' ' || c == ';') continue;
    if (c == '+') {
      if (!extended(commands, i, out)) return Result::Error;
      continue;
    }
    const char prefix = (c == '&' || c == '\\' || c == '%') ? c : '\0';
    if (prefix && i >= commands.size()) return Result::Error;
    const char letter = prefix ? upper(commands.at(i++)) : c;
    if (!prefix && letter == 'D') {
      if (inCall()) return Result::Error;
      // A dial takes the rest of the line as its number, so no command can follow it there.
      startDial(commands.mid(i), now, out);
      return std::nullopt;
    }
    if (!prefix && letter == 'S') {
      const std::optional<int> reg = readNumber(commands, i);
      if (!reg || *reg > 255 || i >= commands.size()) return Result::Error;
      const char op = commands.at(i++);
      if (op == '?') {
        // Three digits at least: with the factory value, "ATS7?" answers 050.
        out.toDte += lineEnd() + QByteArray::number(profile_.s[*reg]).rightJustified(3, '0') + lineEnd();
        continue;
      }
      // A missing value counts as 0, so "ATS0=" clears the register.
      const int value = readNumber(commands, i).value_or(0);
      if (op != '=' || value > 255) return Result::Error;
      profile_.s[*reg] = value;
      continue;
    }
    // A missing number is 0: "ATH" is "ATH0", and a bare "ATE" turns the echo off.
    const int value = readNumber(commands, i).value_or(0);
    const Result result = setting(letter, prefix, value, now, out);
    // Z starts the modem afresh: the rest of the line is not read.
    if (result != Result::Ok || letter == 'Z') return result;
  }
  return Result::Ok;
}

// An extended command ("+IFC=2,2", "+MS?"), from its name on: kept as given
// and answered back when asked. False for a name the modem does not know or
// parameters it cannot hold.
bool HayesModem::extended(const QByteArray& commands, qsizetype& i, ModemOutput& out) {
  static constexpr const char* kNames[] = {"IFC", "ES", "DS", "MS", "ER", "DR", "ICF", "IPR"};
  qsizetype end = i;
  while (end < commands.size() && commands.at(end) != ';') ++end;
  // The command runs to the next ';' or the line's end: "+ifc=2,2;E0" gives "IFC=2,2" here, split
  // below into the name "IFC" and the rest "=2,2", and run() goes on at the ';'.
  const QByteArray command = commands.mid(i, end - i).toUpper();
  i = end;
  qsizetype nameEnd = 0;
  while (nameEnd < command.size() && command.at(nameEnd) >= 'A' && command.at(nameEnd) <= 'Z') ++nameEnd;
  const QByteArray name = command.left(nameEnd);
  const QByteArray rest = command.mid(nameEnd);
  if (std::none_of(std::begin(kNames), std::end(kNames), [&](const char* known) { return name == known; }))
    return false;
  if (rest == "?") {
    out.toDte += lineEnd() + '+' + name + ": " + profile_.extended.value(name) + lineEnd();
    return true;
  }
  // Accepted, but no list of possible values is sent.
  if (rest == "=?") return true;
  if (!rest.startsWith('=') || rest.size() < 2) return false;
  const QByteArray value = rest.mid(1);
  if (std::any_of(value.begin(), value.end(),
                  [](char v) { return !std::isalnum(static_cast<unsigned char>(v)) && v != ','; }))
    return false;
  // Kept in the profile, so &W stores it, and Z and &F replace it along with the other settings.
  profile_.extended.insert(name, value);
  return true;
}

// One command letter with its prefix ('&', '\\', '%' or none) and number: Ok to
// go on with the line, another result to end it there.
HayesModem::Result HayesModem::setting(char letter, char prefix, int value, qint64 now, ModemOutput& out) {
  struct Numeric {
    char letter;
    char prefix;
    int max;
    int Profile::*field;
  };
  static constexpr Numeric kNumeric[] = {
      {'E', '\0', 1, &Profile::echo},       {'V', '\0', 1, &Profile::verbose},
      {'Q', '\0', 1, &Profile::quiet},      {'X', '\0', 4, &Profile::extendedResults},
      {'M', '\0', 3, &Profile::speaker},    {'L', '\0', 3, &Profile::volume},
      {'N', '\0', 1, &Profile::autoMode},   {'W', '\0', 2, &Profile::connectMessage},
      {'Y', '\0', 1, &Profile::longSpace},  {'C', '&', 1, &Profile::dcdMode},
      {'D', '&', 3, &Profile::dtrMode},     {'K', '&', 6, &Profile::flowControl},
      {'S', '&', 1, &Profile::dsrMode},     {'N', '\\', 7, &Profile::errorControl},
      {'C', '%', 3, &Profile::compression}, {'Q', '&', 9, &Profile::asyncMode},
      {'E', '%', 2, &Profile::lineQuality}, {'K', '\\', 5, &Profile::breakControl},
  };
  // Letter and prefix must both match: plain N sets autoMode, while \N sets errorControl. A value
  // above the row's maximum is refused and leaves the field as it was.
  for (const Numeric& n : kNumeric) {
    if (n.letter != letter || n.prefix != prefix) continue;
    if (value > n.max) return Result::Error;
    profile_.*n.field = value;
    return Result::Ok;
  }
  if (prefix == '&') {
    if (letter == 'F' && value == 0) {
      // Replaces every register and extended value, but leaves a call in progress up, unlike Z.
      profile_ = factoryProfile();
    } else if (letter == 'W' && value <= 1) {
      // &W0 and &W1 write the same single store, which both Z0 and Z1 read back.
      stored_ = profile_;
    } else {
      return Result::Error;
    }
    return Result::Ok;
  }
  if (prefix) return Result::Error;
  switch (letter) {
    case 'T':
    case 'P':
      profile_.pulse = letter == 'P';
      return Result::Ok;
    case 'H':
      if (value > 1) return Result::Error;
      // H1 is accepted and does nothing.
      if (value == 0) hangUp(out);
      return Result::Ok;
    case 'Z':
      if (value > 1) return Result::Error;
      hangUp(out);
      profile_ = stored_;
      return Result::Ok;
    case 'O':
      if (value != 0 || mode_ != Mode::OnLineCommand) return Result::Error;
      // Already in data mode when execute() reports the CONNECT returned here.
      enterDataMode(now);
      return Result::Connect;
    default:
      return Result::Error;
  }
}

void HayesModem::startDial(const QByteArray& dialString, qint64 now, ModemOutput& out) {
  plan_ = numberPlan_(dialString);
  for (const char c : dialString) {
    // Written to the profile, so a T or P in the number also holds for later dials that name
    // neither.
    if (upper(c) == 'T' || upper(c) == 'P') profile_.pulse = upper(c) == 'P';
  }
  // Ten digits by tone take 700 + 10 * 100 = 1700 ms, and an answer comes 3000 ms after that, at
  // 4700. By pulse it is 6700 and 9700.
  const qint64 dialled = kOffHookMs + plan_.digits * (profile_.pulse ? kPulseDigitMs : kToneDigitMs);
  mode_ = Mode::Dialing;
  switch (plan_.outcome) {
    case DialPlan::Outcome::Answer:
      dialDoneAt_ = now + dialled + kRingMs + kHandshakeMs;
      break;
    case DialPlan::Outcome::Busy:
      dialDoneAt_ = now + dialled + kBusyToneMs;
      break;
    case DialPlan::Outcome::NoCarrier:
      dialDoneAt_ = now + dialled + kUnansweredRingMs;
      break;
    case DialPlan::Outcome::NoAnswer:
      // With no deadline the dial stands until a key or a DTR drop ends it.
      dialDoneAt_.reset();
      break;
    case DialPlan::Outcome::Placed:
      // The owner makes the call; S7 is how long the modem waits for its carrier.
      dialDoneAt_ = now + profile_.s[7] * 1000;
      out.placeCall = dialString;
      break;
    case DialPlan::Outcome::NoDialTone:
      // S6 is how long the modem waits for a dial tone.
      dialDoneAt_ = now + std::max(2, profile_.s[6]) * 1000;
      break;
  }
}

void HayesModem::holdCarrierWait(bool held, qint64 now) {
  if (mode_ != Mode::Dialing || plan_.outcome != DialPlan::Outcome::Placed) return;
  if (held) {
    dialDoneAt_.reset();
  } else {
    // Letting go starts the whole S7 wait again, not what was left of it: 50 seconds with the
    // factory value.
    dialDoneAt_ = now + profile_.s[7] * 1000;
  }
}

void HayesModem::finishDial(qint64 now, ModemOutput& out) {
  dialDoneAt_.reset();
  mode_ = Mode::Command;
  switch (plan_.outcome) {
    case DialPlan::Outcome::Answer:
      // The word goes out before data mode begins, so it stands ahead of anything the far end
      // sends.
      report(Result::Connect, out);
      enterDataMode(now);
      out.answeredBy = plan_.road;
      return;
    case DialPlan::Outcome::Busy:
      // Busy has its own word from X3 up, a missing dial tone only under X2 and X4; otherwise both
      // read as NO CARRIER.
      return report(profile_.extendedResults >= 3 ? Result::Busy : Result::NoCarrier, out);
    case DialPlan::Outcome::NoDialTone:
      return report(profile_.extendedResults == 2 || profile_.extendedResults == 4 ? Result::NoDialTone
                                                                                   : Result::NoCarrier,
                    out);
    case DialPlan::Outcome::Placed:
      // No carrier within S7: the call is given up.
      out.callEnded = true;
      out.carrierWaitOver = true;
      return report(Result::NoCarrier, out);
    case DialPlan::Outcome::NoCarrier:
    case DialPlan::Outcome::NoAnswer:
      return report(Result::NoCarrier, out);
  }
}

void HayesModem::callOutcome(DialPlan::Outcome outcome, qint64 now, ModemOutput& out) {
  if (mode_ != Mode::Dialing || plan_.outcome != DialPlan::Outcome::Placed) return;
  // Replacing Placed makes finishDial() treat the call like a simulated one with that outcome. The
  // dial is then over, so a second report for the same call is ignored by the check above.
  plan_.outcome = outcome;
  finishDial(now, out);
}

void HayesModem::enterDataMode(qint64 now) {
  mode_ = Mode::OnLine;
  // Connecting counts as data, so a full guard time must pass before a first escape character is
  // taken for one.
  lastDataAt_ = now;
  heldEscapes_ = 0;
  escapeDoneAt_.reset();
}

// --- data mode ---

// The escape characters are held back until it is clear whether they are the
// escape; if they are not, they go on to the far end as typed.
void HayesModem::onLineByte(char c, qint64 now, ModemOutput& out) {
  const int escape = profile_.s[2];
  // An S2 above 127 turns the escape off, and all bytes are plain data.
  const bool escapeChar = escape <= 127 && c == static_cast<char>(escape);
  // Only the first escape character needs silence before it; the next two follow while it is held.
  // "++a" is sent on whole when the "a" comes, and a fourth "+" sends all four as data.
  if (escapeChar && heldEscapes_ < 3 && (heldEscapes_ > 0 || now - lastDataAt_ >= guardMs())) {
    ++heldEscapes_;
    lastDataAt_ = now;
    escapeDoneAt_ = now + guardMs();
    return;
  }
  // Held characters go first, so the far end gets them in the order typed.
  flushEscape(out);
  out.toRemote += c;
  lastDataAt_ = now;
}

void HayesModem::flushEscape(ModemOutput& out) {
  out.toRemote += QByteArray(heldEscapes_, static_cast<char>(profile_.s[2]));
  heldEscapes_ = 0;
  escapeDoneAt_.reset();
}

// S12 is the guard time in fiftieths of a second; a moment less is no guard.
qint64 HayesModem::guardMs() const { return qint64{profile_.s[12]} * 20; }

// --- the call ---

void HayesModem::actOnDtrDrop(ModemOutput& out) {
  // Mode 1 keeps the call and goes to on-line command mode; 2 hangs up; 3 hangs up and also
  // restores the factory profile, even with no call up. Mode 0 ignores the drop.
  switch (profile_.dtrMode) {
    case 1:
      if (mode_ == Mode::OnLine) {
        heldEscapes_ = 0;
        escapeDoneAt_.reset();
        mode_ = Mode::OnLineCommand;
        report(Result::Ok, out);
      }
      return;
    case 2:
    case 3:
      if (mode_ == Mode::Dialing || inCall()) {
        // hangUp() leaves the dial's deadline alone; if it stayed set, a later tick() would finish
        // a dial that has already ended.
        dialDoneAt_.reset();
        hangUp(out);
        report(Result::NoCarrier, out);
      }
      if (profile_.dtrMode == 3) profile_ = factoryProfile();
      return;
    default:
      return;
  }
}

void HayesModem::hangUp(ModemOutput& out) {
  // With no call or dial there is nothing to end, so the owner is not told of one. The result word
  // is the caller's to send: "ATH" answers OK, a DTR drop NO CARRIER.
  if (mode_ != Mode::Command) out.callEnded = true;
  mode_ = Mode::Command;
  heldEscapes_ = 0;
  escapeDoneAt_.reset();
}

QByteArray HayesModem::lineEnd() const {
  return QByteArray(1, static_cast<char>(profile_.s[3])) + QByteArray(1, static_cast<char>(profile_.s[4]));
}

void HayesModem::report(Result result, ModemOutput& out) const {
  const ResultWord& word = resultWord(result);
  qCDebug(lcModem) << "result" << word.word;
  // Quiet mode hides the word only; the change of mode behind it has its effect all the same.
  if (profile_.quiet) return;
  if (!profile_.verbose) {
    // In number form only the S3 character follows, with no line feed and nothing before it.
    out.toDte += QByteArray::number(word.number) + static_cast<char>(profile_.s[3]);
    return;
  }
  QByteArray text(word.word);
  // X0 gives a bare CONNECT. From X1 up the terminal's speed is added: a dteSpeed_ of 9600 reads
  // "CONNECT 9600".
  if (result == Result::Connect && profile_.extendedResults >= 1) text += ' ' + QByteArray::number(dteSpeed_);
  out.toDte += lineEnd() + text + lineEnd();
}
