#include "core/euc_jp_codec.h"

#include "core/codec_encode.h"

#include <QStringDecoder>

#include <array>
#include <optional>
#include <utility>

// The tables come from ICU's EUC-JP converter, through Qt, rather than from
// arithmetic on code page 932: JIS X 0212 has no place in code page 932, and
// ICU's table reads the JIS X 0208 characters as code page 932 does (0xA1C1
// is U+FF5E, row 13 holds NEC's circled digits), so a text looks the same
// whichever host wrote it. Each character is asked for whole, one at a time,
// so that the converter's state never runs over from one to the next.

namespace {

constexpr const char* kCodecName = "EUC-JP";
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kUnassigned = 0;
constexpr unsigned char kSs2 = 0x8E;
constexpr unsigned char kSs3 = 0x8F;

constexpr bool isJisByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }
constexpr bool isKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

constexpr int kSide = 0xFE - 0xA1 + 1;
constexpr int index(unsigned char first, unsigned char second) {
  return (first - 0xA1) * kSide + (second - 0xA1);
}

using Table = std::array<char16_t, kSide * kSide>;

// JIS X 0208 when `prefix` is empty, JIS X 0212 behind SS3.
Table makeTable(QByteArrayView prefix) {
  Table t{};
  std::optional<QStringDecoder> decoder(std::in_place, kCodecName);
  for (int first = 0xA1; first <= 0xFE; ++first) {
    for (int second = 0xA1; second <= 0xFE; ++second) {
      QByteArray bytes = prefix.toByteArray();
      bytes += static_cast<char>(first);
      bytes += static_cast<char>(second);
      const QString decoded = decoder->decode(bytes);
      const bool mapped = !decoder->hasError() && decoded.size() == 1 &&
                          decoded.at(0) != QChar(kReplacement) && decoded.at(0) != QChar(0x1A);
      t[static_cast<std::size_t>(
          index(static_cast<unsigned char>(first), static_cast<unsigned char>(second)))] =
          mapped ? decoded.at(0).unicode() : kUnassigned;
      if (!mapped) decoder.emplace(kCodecName);
    }
  }
  return t;
}

const Table& jisX0208() {
  static const Table table = makeTable({});
  return table;
}

const Table& jisX0212() {
  static const Table table = makeTable(QByteArrayView("\x8F", 1));
  return table;
}

void putPair(QString& out, const Table& table, unsigned char first, unsigned char second) {
  const char16_t c = table[static_cast<std::size_t>(index(first, second))];
  if (c == kUnassigned) {
    out += QChar(kReplacement);
    out += QChar(kReplacement);
  } else {
    out += QChar(c);
  }
}

}  // namespace

QString EucJpDecoder::decode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() + 2);
  for (const char c : bytes) take(out, static_cast<unsigned char>(c));
  return out;
}

// One byte of the stream: held until its character is whole.
void EucJpDecoder::take(QString& out, unsigned char b) {
  if (held_ > 0) {
    const unsigned char first = bytes_[0];
    if (first == kSs2 && isKatakana(b)) {
      held_ = 0;
      out += QChar(static_cast<char16_t>(0xFF61 + (b - 0xA1)));
      return;
    }
    if (first == kSs3 && held_ == 1 && isJisByte(b)) {
      bytes_[held_++] = b;
      return;
    }
    if (isJisByte(b) && first != kSs2) {
      held_ = 0;
      if (first == kSs3) {
        putPair(out, jisX0212(), bytes_[1], b);
      } else {
        putPair(out, jisX0208(), first, b);
      }
      return;
    }
    // What was held cannot be finished: one replacement per held byte, and
    // this byte starts afresh.
    for (int i = 0; i < held_; ++i) out += QChar(kReplacement);
    held_ = 0;
  }
  if (b < 0x80) {
    out += QChar(static_cast<char16_t>(b));
  } else if (b == kSs2 || b == kSs3 || isJisByte(b)) {
    bytes_[0] = b;
    held_ = 1;
  } else {
    out += QChar(kReplacement);
  }
}

QByteArray encodeEucJp(const QString& text, bool* ok) {
  return encodeLeavingOut(kCodecName, jisInputMapped(text, false), ok);
}
