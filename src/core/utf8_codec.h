#pragma once

#include "core/text_decoder.h"

// UTF-8 as the Unicode standard reads it: each maximal subpart of an
// ill-formed sequence (a lead byte with the continuation bytes that could
// still have completed it) becomes one U+FFFD, so a broken character costs
// one replacement and never swallows the byte that follows it.
class Utf8Decoder final : public TextDecoder {
 public:
  QString decode(const QByteArray& bytes) override;
  void reset() override { needed_ = 0; }

 private:
  void begin(char32_t bits, int needed, unsigned char low, unsigned char high) {
    code_ = bits;
    needed_ = needed;
    low_ = low;
    high_ = high;
  }

  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  // Bounds of the next continuation byte.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

// A lone surrogate cannot be written in UTF-8: it is left out and *ok false.
QByteArray encodeUtf8(const QString& text, bool* ok = nullptr);
