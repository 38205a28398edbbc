#include "core/modem_words.h"

#include <algorithm>
#include <iterator>

QList<QByteArray> ByteLineSplitter::feed(const QByteArray& bytes) {
  QList<QByteArray> lines;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!tooLong_ && !current_.isEmpty()) lines.append(current_);
      current_.clear();
      tooLong_ = false;
    } else if (!tooLong_) {
      if (current_.size() == kLongestLine) {
        tooLong_ = true;
        current_.clear();
      } else {
        current_.append(c);
      }
    }
  }
  return lines;
}

void ByteLineSplitter::reset() {
  current_.clear();
  tooLong_ = false;
}

namespace {

constexpr ResultWord kResultWords[] = {
    {ModemResult::Ok, "OK", 0, false},
    {ModemResult::Connect, "CONNECT", 1, false},
    {ModemResult::NoCarrier, "NO CARRIER", 3, true},
    {ModemResult::Error, "ERROR", 4, true},
    {ModemResult::NoDialTone, "NO DIAL TONE", 6, true},
    {ModemResult::NoDialTone, "NO DIALTONE", 6, true},
    {ModemResult::Busy, "BUSY", 7, true},
    {ModemResult::NoAnswer, "NO ANSWER", 8, true},
};

bool says(const QByteArray& line, const ResultWord& result) {
  if (line == result.word) return true;
  const qsizetype n = qstrlen(result.word);
  return result.result == ModemResult::Connect && line.startsWith(result.word) &&
         (line.at(n) == ' ' || line.at(n) == '/');
}

}  // namespace

std::span<const ResultWord> resultWords() { return kResultWords; }

const ResultWord& resultWord(ModemResult result) {
  return *std::find_if(std::begin(kResultWords), std::end(kResultWords),
                       [result](const ResultWord& word) { return word.result == result; });
}

std::optional<ModemResult> resultOf(const QByteArray& line, bool numbers) {
  const QByteArray trimmed = line.trimmed();
  for (const ResultWord& word : kResultWords) {
    if (says(trimmed, word) || (numbers && trimmed == QByteArray::number(word.number))) return word.result;
  }
  return std::nullopt;
}

std::optional<bool> carrierFromResultWord(const QByteArray& line) {
  const std::optional<ModemResult> result = resultOf(line);
  if (result == ModemResult::NoCarrier) return false;
  if (result == ModemResult::Connect) return true;
  return std::nullopt;
}

bool isHangUpCommand(const QByteArray& line) {
  QByteArray command = line.trimmed().toUpper();
  qsizetype plus = 0;
  while (plus < command.size() && command.at(plus) == '+') ++plus;
  command.remove(0, plus);
  return command == "ATH" || command == "ATH0";
}

bool isDialCommand(const QByteArray& line) {
  const QByteArray command = line.trimmed().toUpper();
  if (!command.startsWith("AT")) return false;
  for (qsizetype i = 2; i < command.size(); ++i) {
    const char c = command.at(i);
    if (c == '&' || c == '\\' || c == '%') {
      ++i;
    } else if (c == '+') {
      return false;  // an extended command runs to the end of the line or a ';'
    } else if (c == 'D') {
      return true;
    }
  }
  return false;
}

bool WordCarrier::fromModem(const QByteArray& bytes) {
  const bool before = carrier_;
  for (const QByteArray& line : in_.feed(bytes)) {
    const std::optional<ModemResult> result = resultOf(line);
    if (hangUpAsked_ && result == ModemResult::Ok) carrier_ = false;
    if (const std::optional<bool> carrier = carrierFromResultWord(line)) carrier_ = *carrier;
    if (result == ModemResult::Ok || result == ModemResult::Error || carrierFromResultWord(line))
      hangUpAsked_ = false;
  }
  return carrier_ != before;
}

void WordCarrier::toModem(const QByteArray& bytes) {
  // An escape on its own starts the modem's command line afresh.
  if (bytes == "+++") {
    out_.reset();
    return;
  }
  for (const QByteArray& line : out_.feed(bytes))
    if (isHangUpCommand(line) && carrier_) hangUpAsked_ = true;
}

void WordCarrier::reset() {
  in_.reset();
  out_.reset();
  carrier_ = false;
  hangUpAsked_ = false;
}
