#include "core/cp932.h"

#include "core/codec_encode.h"

#include <QStringDecoder>

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr const char* kCodecName = "windows-31j";

// ICU's windows-31j follows IBM's table, which trades the controls 0x1A, 0x1C
// and 0x7F among themselves; code page 932 as Windows has it, and the decoder
// here, keep every ASCII code as its own byte. None of the three is ever a
// trail byte, so each one in the codec's bytes stands for such a control.
char asciiByte(char codecByte) {
  switch (codecByte) {
    case '\x7F':
      return '\x1A';
    case '\x1A':
      return '\x1C';
    case '\x1C':
      return '\x7F';
    default:
      return codecByte;
  }
}

char16_t asciiCode(char16_t codecCode) {
  switch (codecCode) {
    case 0x1C:
      return 0x1A;
    case 0x7F:
      return 0x1C;
    case 0x1A:
      return 0x7F;
    default:
      return codecCode;
  }
}

}  // namespace

QByteArray encodeCp932(const QString& text, bool* ok) {
  QByteArray bytes = encodeLeavingOut(kCodecName, jisInputMapped(text, true), ok);
  for (char& b : bytes) b = asciiByte(b);
  return bytes;
}

std::optional<QString> decodeCp932Strictly(const QByteArray& bytes) {
  QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  for (QChar& c : text) c = QChar(asciiCode(c.unicode()));
  return text;
}

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kUnassigned = 0;

constexpr bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
constexpr bool isKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

constexpr int kTrails = 0xFC - 0x40 + 1;
constexpr int pairIndex(unsigned char lead, unsigned char trail) {
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
  return row * kTrails + (trail - 0x40);
}
constexpr int kPairs = pairIndex(0xFC, 0xFC) + 1;

// Every double-byte character as the ICU codec maps it, asked once. The
// codec itself would turn a bad byte into U+001A, a control, and an
// unassigned pair into one character where the host counted two columns.
const std::array<char16_t, kPairs>& pairTable() {
  static const auto table = [] {
    std::array<char16_t, kPairs> t{};
    // A decoder keeps its error flag once set, so a fresh one takes over after each failure.
    std::optional<QStringDecoder> decoder(std::in_place, kCodecName);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!isLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!isTrail(static_cast<unsigned char>(trail))) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const QString decoded = decoder->decode(QByteArrayView(pair, 2));
        const bool mapped = !decoder->hasError() && decoded.size() == 1;
        t[static_cast<std::size_t>(
            pairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))] =
            mapped ? decoded.at(0).unicode() : kUnassigned;
        if (!mapped) decoder.emplace(kCodecName);
      }
    }
    return t;
  }();
  return table;
}

// Writes the character of a well-formed pair.
char16_t* putPair(char16_t* out, unsigned char lead, unsigned char trail) {
  const char16_t c = pairTable()[static_cast<std::size_t>(pairIndex(lead, trail))];
  if (c == kUnassigned) {
    *out++ = kReplacement;
    *out++ = kReplacement;
  } else {
    *out++ = c;
  }
  return out;
}

}  // namespace

bool isCp932(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80 || isKatakana(b)) {
      ++p;
      continue;
    }
    if (!isLead(b) || p + 1 == end || !isTrail(p[1]) ||
        pairTable()[static_cast<std::size_t>(pairIndex(b, p[1]))] == kUnassigned)
      return false;
    p += 2;
  }
  return true;
}

QString Cp932Decoder::decode(const QByteArray& bytes) {
  // One character per byte at most, and a pair left out before may come out as two.
  QString text(bytes.size() + 1, Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = begin;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto* const end = p + bytes.size();
  if (lead_ && p < end) {
    if (isTrail(*p)) {
      out = putPair(out, lead_, *p++);
    } else {
      *out++ = kReplacement;
    }
    lead_ = 0;
  }
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      *out++ = b;
      ++p;
    } else if (isKatakana(b)) {
      *out++ = static_cast<char16_t>(0xFF61 + (b - 0xA1));
      ++p;
    } else if (!isLead(b)) {
      *out++ = kReplacement;
      ++p;
    } else if (p + 1 == end) {
      lead_ = b;
      ++p;
    } else if (isTrail(p[1])) {
      out = putPair(out, b, p[1]);
      p += 2;
    } else {
      *out++ = kReplacement;
      ++p;
    }
  }
  text.truncate(out - begin);
  return text;
}
