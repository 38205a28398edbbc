#include "core/modem_words.h"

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

std::optional<bool> carrierFromResultWord(const QByteArray& line) {
  const QByteArray word = line.trimmed();
  if (word == "NO CARRIER") return false;
  if (word.startsWith("CONNECT")) {
    if (word.size() == 7 || word.at(7) == ' ' || word.at(7) == '/') return true;
  }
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
    const QByteArray word = line.trimmed();
    if (hangUpAsked_ && word == "OK") carrier_ = false;
    if (const std::optional<bool> carrier = carrierFromResultWord(word)) carrier_ = *carrier;
    if (word == "OK" || word == "ERROR" || carrierFromResultWord(word)) hangUpAsked_ = false;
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
