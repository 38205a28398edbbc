/*
 * Picks the codec for a TextEncoding, in either direction.
 */
#include "core/text_decoder.h"

#include "core/cp932.h"
#include "core/euc_jp_codec.h"
#include "core/utf8_codec.h"

std::unique_ptr<TextDecoder> makeTextDecoder(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp932:
      break;
    case TextEncoding::Utf8:
      return std::make_unique<Utf8Decoder>();
    case TextEncoding::EucJp:
      return std::make_unique<EucJpDecoder>();
  }
  // Cp932 leaves the switch to arrive here, as would a value outside the enum, so the caller
  // always gets a decoder.
  return std::make_unique<Cp932Decoder>();
}

QByteArray encodeText(TextEncoding encoding, const QString& text, bool* ok) {
  switch (encoding) {
    case TextEncoding::Cp932:
      break;
    case TextEncoding::Utf8:
      return encodeUtf8(text, ok);
    case TextEncoding::EucJp:
      return encodeEucJp(text, ok);
  }
  return encodeCp932(text, ok);
}
