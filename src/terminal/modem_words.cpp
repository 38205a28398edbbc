/*
 * Cuts the line's bytes into short lines and recognises the modem's result words and hang-up
 * commands among them.
 */
#include "terminal/modem_words.h"

QList<QByteArray> ByteLineSplitter::feed(const QByteArray& bytes) {
  QList<QByteArray> lines;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      // CR LF gives one line, as the LF finds nothing collected.
      if (!tooLong_ && !current_.isEmpty()) lines.append(current_);
      current_.clear();
      tooLong_ = false;
    } else if (!tooLong_) {
      // Eighty bytes still fit; the 81st drops the line up to its end.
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
    // "CONNECT 9600" counts, "CONNECTED" does not; the size test keeps at(7) in range.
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
