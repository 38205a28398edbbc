#pragma once

#include "core/text_encoding.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Turns the bytes of a call, arriving in pieces, into text. A character split
// between two pieces comes out whole with the second one; a byte that belongs
// to no character becomes U+FFFD.
class TextDecoder {
 public:
  virtual ~TextDecoder() = default;
  virtual QString decode(const QByteArray& bytes) = 0;
  // Forgets a character begun and not finished.
  virtual void reset() = 0;
};

std::unique_ptr<TextDecoder> makeTextDecoder(TextEncoding encoding);

// The text in the encoding. A character the encoding cannot hold is left out
// and *ok becomes false, as encodeCp932 does.
QByteArray encodeText(TextEncoding encoding, const QString& text, bool* ok = nullptr);
