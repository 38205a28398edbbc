#include "core/transfer_tail.h"

#include "core/text_decoder.h"

#include <QString>

#include <algorithm>

namespace {

constexpr char kCan = 0x18;
constexpr char kBackspace = 0x08;
// Two CAN in a row occur in no packet: ZMODEM sends a CAN in data as ZDLE and
// an escape letter, and X/YMODEM's blocks are not what follows a cancel.
// lrzsz's own cancel sends ten of them.
constexpr int kCancelRun = 2;

// Text the host writes: no C0 control but the line ends, tab, backspace and
// escape, no DEL, no C1, no byte that makes no character.
bool isText(const QByteArray& bytes, TextEncoding encoding) {
  const QString text = makeTextDecoder(encoding)->decode(bytes);
  if (text.isEmpty()) return false;
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20) return u == u'\r' || u == u'\n' || u == u'\t' || u == u'\b' || u == 0x1b;
    return u != 0x7f && !(u >= 0x80 && u < 0xa0) && u != 0xfffd;
  });
}

}  // namespace

std::optional<QByteArray> TransferTail::feed(const QByteArray& bytes, qint64 now) {
  if (bytes.isEmpty()) return std::nullopt;
  last_ = now;
  pieces_.push_back(end_.size());
  end_ += bytes;
  const qsizetype dropped = std::max<qsizetype>(0, end_.size() - kMostTextBytes);
  end_.remove(0, dropped);
  for (qsizetype& at : pieces_) at -= dropped;
  std::erase_if(pieces_, [](qsizetype at) { return at < 0; });
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c == kCan) {
      if (++cans_ >= kCancelRun) cancelled_ = true;
      continue;
    }
    cans_ = 0;
    if (cancelled_ && c != kBackspace) return bytes.mid(i);
  }
  return std::nullopt;
}

qint64 TransferTail::nextDeadline() const { return std::min(last_ + kQuietMs, start_ + kMostMs); }

QByteArray TransferTail::textAtTheEnd() const {
  for (const qsizetype from : pieces_) {
    const QByteArray tail = end_.mid(from);
    if (!isText(tail, encoding_)) continue;
    if (makeTextDecoder(encoding_)->decode(tail).size() < kFewestTextCharacters) return {};
    return tail;
  }
  return {};
}
