#include "core/codec_encode.h"

#include <QStringEncoder>

#include <optional>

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
