/*
 * Decodes UTF-8 arriving in pieces and encodes text back to it. The decoder keeps the bits
 * gathered, the number of bytes still due and the bounds of the next one between calls, so a split
 * character continues with the next piece; the encoder keeps no state.
 */
#include "core/utf8_codec.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A QChar holds 16 bits, so U+1F600 is appended as the pair D83D DE00.
void append(QString& out, char32_t code) {
  if (code < 0x10000) {
    out += QChar(static_cast<char16_t>(code));
  } else {
    out += QChar(QChar::highSurrogate(code));
    out += QChar(QChar::lowSurrogate(code));
  }
}

}  // namespace

QString Utf8Decoder::decode(const QByteArray& bytes) {
  QString out;
  // One unit a byte at most, plus one for a sequence left open by the previous call.
  out.reserve(bytes.size() + 1);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (needed_ > 0) {
      if (b >= low_ && b <= high_) {
        // E3 81 82 goes from 3 to 0xC1 to 0x3042. The narrower bounds apply only to the byte after
        // the lead, so they widen again here.
        code_ = (code_ << 6) | (b & 0x3F);
        low_ = 0x80;
        high_ = 0xBF;
        if (--needed_ == 0) append(out, code_);
        continue;
      }
      // The subpart so far is one replacement; the byte starts afresh.
      out += QChar(kReplacement);
      needed_ = 0;
    }
    if (b < 0x80) {
      out += QChar(static_cast<char16_t>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      begin(b & 0x1F, 1, 0x80, 0xBF);
    } else if (b >= 0xE0 && b <= 0xEF) {
      // After E0 no overlong form, after ED no surrogate.
      begin(b & 0x0F, 2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
    } else if (b >= 0xF0 && b <= 0xF4) {
      // After F0 no overlong form, after F4 nothing past U+10FFFF.
      begin(b & 0x07, 3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
    } else {
      // A continuation byte without a lead, or C0, C1 and F5 to FF, which start no valid sequence.
      out += QChar(kReplacement);
    }
  }
  return out;
}

QByteArray encodeUtf8(const QString& text, bool* ok) {
  if (ok) *ok = true;
  QByteArray out;
  // Three bytes a unit is the upper bound, as a surrogate pair takes four for two units.
  out.reserve(text.size() * 3);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text.at(++i));
    } else if (c.isSurrogate()) {
      if (ok) *ok = false;
      continue;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}
