#include "sim/typed_line.h"

#include <utility>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kBackspace = '\b';
constexpr char kDelete = 0x7f;

bool isLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

// Where the last character of `text` starts, reading from the front, as a
// trail byte may look like a lead byte.
qsizetype lastCharacterStart(const QByteArray& text) {
  qsizetype last = 0;
  for (qsizetype i = 0; i < text.size();) {
    last = i;
    i += (isLeadByte(text.at(i)) && i + 1 < text.size()) ? 2 : 1;
  }
  return last;
}

}  // namespace

std::optional<QByteArray> TypedLine::take(char byte, bool echo, QByteArray& echoOut) {
  if (byte == kCarriageReturn) {
    echoOut += "\r\n";
    return std::exchange(text_, {});
  }
  if (byte == kBackspace || byte == kDelete) {
    if (text_.isEmpty()) return std::nullopt;
    const qsizetype start = lastCharacterStart(text_);
    const qsizetype width = text_.size() - start;  // a double-byte character takes two columns
    text_.truncate(start);
    if (echo) echoOut += QByteArray(width, '\b') + QByteArray(width, ' ') + QByteArray(width, '\b');
    return std::nullopt;
  }
  if (static_cast<unsigned char>(byte) < 0x20 || text_.size() >= kLongest) return std::nullopt;
  text_ += byte;
  if (echo) echoOut += byte;
  return std::nullopt;
}
