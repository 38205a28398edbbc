#pragma once

#include "core/text_decoder.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Code page 932 (Windows Shift_JIS) is the encoding of every byte on the line
// and of every file the program reads or writes; QString holds the text in memory.

// Characters typed from JIS-flavoured input methods (WAVE DASH, MINUS SIGN,
// YEN SIGN...) are first mapped to the code points code page 932 actually
// holds. A character that still cannot be encoded is left out and *ok becomes
// false: the encoder's substitute bytes would reach the host as real characters.
QByteArray encodeCp932(const QString& text, bool* ok = nullptr);

// The whole of `bytes` as the system's codec reads code page 932; nothing when
// it finds bytes that are not. The settings file is read so.
std::optional<QString> decodeCp932Strictly(const QByteArray& bytes);

// Every byte belongs to a character code page 932 assigns: no stray or
// out-of-range byte, no unassigned pair, no lead byte left without its trail.
bool isCp932(const QByteArray& bytes);

// Decodes a stream of code page 932 bytes arriving in pieces: a double-byte
// character split between two pieces comes out whole with the second one.
// Every byte that is not part of a character becomes one U+FFFD, so the text
// takes as many columns on the screen as the host's bytes did: a lone or
// out-of-range byte one, a well-formed pair the code page leaves unassigned
// two. What follows a bad byte decodes as usual.
class Cp932Decoder final : public TextDecoder {
 public:
  QString decode(const QByteArray& bytes) override;
  // Forgets a held lead byte.
  void reset() override { lead_ = 0; }

 private:
  unsigned char lead_ = 0;
};
