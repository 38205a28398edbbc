#include "core/codec_encode.h"

#include <QStringEncoder>

#include <array>
#include <optional>
#include <utility>

namespace {

// Encodes one code point at a time so that only the characters that fail are
// left out. An encoder keeps its error flag once set, so a fresh one takes
// over after each failure.
QByteArray encodeSkippingFailures(const char* codec, const QString& text, bool* ok) {
  std::optional<QStringEncoder> encoder(std::in_place, codec);
  QByteArray out;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    i += length;
    if (c.isSurrogate() && !pair) {
      *ok = false;  // a broken pair, which the encoder would drop without a word
      continue;
    }
    const QByteArray bytes = encoder->encode(QStringView(text).mid(i - length, length));
    if (encoder->hasError()) {
      *ok = false;
      encoder.emplace(codec);
    } else {
      out += bytes;
    }
  }
  return out;
}

bool hasBrokenSurrogatePair(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QByteArray encodeLeavingOut(const char* codec, const QString& text, bool* ok) {
  bool ignored = true;
  bool& success = ok ? *ok : ignored;
  success = true;
  QStringEncoder encoder(codec);
  QByteArray bytes = encoder.encode(text);
  if (!encoder.hasError() && !hasBrokenSurrogatePair(text)) return bytes;
  return encodeSkippingFailures(codec, text, &success);
}

QString jisInputMapped(const QString& text, bool yenAndOverline) {
  static constexpr std::array<std::pair<char16_t, char16_t>, 8> kMap{{
      {u'\u301C', u'\uFF5E'},  // WAVE DASH → FULLWIDTH TILDE
      {u'\u2212', u'\uFF0D'},  // MINUS SIGN → FULLWIDTH HYPHEN-MINUS
      {u'\u2016', u'\u2225'},  // DOUBLE VERTICAL LINE → PARALLEL TO
      {u'\u00A2', u'\uFFE0'},  // CENT SIGN → FULLWIDTH CENT SIGN
      {u'\u00A3', u'\uFFE1'},  // POUND SIGN → FULLWIDTH POUND SIGN
      {u'\u00AC', u'\uFFE2'},  // NOT SIGN → FULLWIDTH NOT SIGN
      {u'\u00A5', u'\u005C'},  // YEN SIGN → the single byte 0x5C
      {u'\u203E', u'\u007E'},  // OVERLINE → the single byte 0x7E
  }};
  const std::size_t used = yenAndOverline ? kMap.size() : kMap.size() - 2;
  QString out = text;
  for (QChar& c : out) {
    for (std::size_t i = 0; i < used; ++i) {
      if (c.unicode() == kMap[i].first) {
        c = QChar(kMap[i].second);
        break;
      }
    }
  }
  return out;
}
