#pragma once

#include "core/text_decoder.h"

// EUC-JP as Unix hosts write it: ASCII; JIS X 0208 as a pair of bytes
// 0xA1–0xFE; half-width katakana behind SS2 (0x8E); JIS X 0212 behind SS3
// (0x8F) as a pair 0xA1–0xFE. The characters come from ICU's EUC-JP table,
// asked once per complete character (see euc_jp_codec.cpp). A byte that
// cannot begin or continue a character becomes one U+FFFD, and what follows
// it is read afresh; a well-formed character the table lacks becomes two, as
// it took two columns on the host's screen.
class EucJpDecoder final : public TextDecoder {
 public:
  QString decode(const QByteArray& bytes) override;
  void reset() override { held_ = 0; }

 private:
  void take(QString& out, unsigned char b);

  unsigned char bytes_[2] = {0, 0};
  int held_ = 0;  // bytes of a character begun
};

// The JIS-flavoured code points an input method types (WAVE DASH, MINUS
// SIGN...) go out as the characters the table holds for them.
QByteArray encodeEucJp(const QString& text, bool* ok = nullptr);
