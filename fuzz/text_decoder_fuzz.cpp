// Feeds arbitrary bytes to the decoder of each encoding a call may use, and
// traps unless the bytes decoded in pieces (cut where the input says) give the
// text decoded whole, the text is well-formed UTF-16, a reset forgets a half
// character, and text encoded again decodes to itself.
#include "core/text_decoder.h"
#include "fuzz_input.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const auto encoding = static_cast<TextEncoding>(input.byte() % 3);
  const Cuts cuts(input);
  const QByteArray bytes = input.rest();

  const QString whole = makeTextDecoder(encoding)->decode(bytes);
  if (!whole.isValidUtf16()) __builtin_trap();

  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(encoding);
  QString pieced;
  const QList<QByteArray> pieces = cuts.pieces(bytes);
  for (const QByteArray& piece : pieces) pieced += decoder->decode(piece);
  if (pieced != whole) __builtin_trap();

  // Whatever the pieces left half read is gone after a reset.
  decoder->reset();
  if (decoder->decode(bytes) != whole) __builtin_trap();

  bool encodable = true;
  const QByteArray again = encodeText(encoding, whole, &encodable);
  if (encodable && makeTextDecoder(encoding)->decode(again) != whole) __builtin_trap();
  return 0;
}
