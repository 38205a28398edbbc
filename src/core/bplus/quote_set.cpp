/*
 * Holds the set of control bytes to quote as 64 bits, converts it to and from the eight mask bytes
 * of a parameter packet, and writes or reverses the quoted form of a byte.
 */
#include "core/bplus/quote_set.h"

#include "core/bplus/control_bytes.h"

namespace bplus {

QuoteSet QuoteSet::minimal() {
  QuoteSet set;
  for (const char b : {kEtx, kEnq, kDle, kXon, kXoff, kNak}) set.add(static_cast<quint8>(b));
  return set;
}

QuoteSet QuoteSet::allControls() { return QuoteSet(~quint64{0}); }

QuoteSet QuoteSet::fromMasks(const QByteArray& masks) {
  QuoteSet set;
  for (int i = 0; i < 8 && i < masks.size(); ++i) {
    const quint8 mask = static_cast<quint8>(masks.at(i));
    // Masks 0 to 3 cover 0x00-0x1F and 4 to 7 cover 0x80-0x9F: mask 5 starts at 0x88, so its bit
    // 0x40 is byte 0x89. Masks absent from a short array add nothing.
    const int base = (i < 4 ? 0x00 : 0x80) + (i % 4) * 8;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (0x80 >> bit)) set.add(static_cast<quint8>(base + bit));
    }
  }
  return set;
}

QByteArray QuoteSet::masks() const {
  QByteArray out(8, '\0');
  for (int i = 0; i < 8; ++i) {
    const int base = (i < 4 ? 0x00 : 0x80) + (i % 4) * 8;
    quint8 mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (contains(static_cast<quint8>(base + bit))) mask |= static_cast<quint8>(0x80 >> bit);
    }
    out[i] = static_cast<char>(mask);
  }
  return out;
}

int QuoteSet::bitOf(quint8 byte) {
  if (byte < 0x20) return byte;
  if (byte >= 0x80 && byte < 0xA0) return 32 + (byte - 0x80);
  return -1;
}

bool QuoteSet::contains(quint8 byte) const {
  const int bit = bitOf(byte);
  return bit >= 0 && (bits_ >> bit) & 1;
}

void QuoteSet::add(quint8 byte) {
  const int bit = bitOf(byte);
  // The one must be 64 bits wide, since bytes from 0x80 up use bits 32 to 63.
  if (bit >= 0) bits_ |= quint64{1} << bit;
}

void QuoteSet::append(QByteArray& out, quint8 byte) const {
  if (!contains(byte)) {
    out.append(static_cast<char>(byte));
    return;
  }
  out.append(kDle);
  // 0x03 goes out as DLE 0x43 and 0x83 as DLE 0x63; the two ranges stay apart, so unquote can tell
  // them.
  out.append(static_cast<char>(byte < 0x20 ? byte + 0x40 : byte - 0x20));
}

int unquote(quint8 masked) {
  if (masked >= 0x40 && masked <= 0x5F) return masked - 0x40;
  if (masked >= 0x60 && masked <= 0x7F) return masked + 0x20;
  return -1;
}

}  // namespace bplus
