#include "core/bplus/check_value.h"

namespace bplus {

quint8 checksumStep(quint8 sum, quint8 byte) {
  unsigned ck = static_cast<unsigned>(sum) << 1;
  if (ck > 255) ck = (ck & 255) + 1;
  ck += byte;
  if (ck > 255) ck = (ck & 255) + 1;
  return static_cast<quint8>(ck);
}

quint16 crc16Step(quint16 crc, quint8 byte) {
  unsigned c = crc ^ (static_cast<unsigned>(byte) << 8);
  for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
  return static_cast<quint16>(c);
}

quint16 crc16(const QByteArray& bytes) {
  quint16 crc = 0xFFFF;
  for (const char b : bytes) crc = crc16Step(crc, static_cast<quint8>(b));
  return crc;
}

void CheckValue::add(quint8 byte) {
  value_ = method_ == CheckMethod::Crc16 ? crc16Step(value_, byte)
                                         : checksumStep(static_cast<quint8>(value_), byte);
}

void CheckValue::add(const QByteArray& bytes) {
  for (const char b : bytes) add(static_cast<quint8>(b));
}

QByteArray CheckValue::bytes() const {
  if (method_ == CheckMethod::Checksum) return QByteArray(1, static_cast<char>(value_));
  QByteArray out;
  out.append(static_cast<char>(value_ >> 8));
  out.append(static_cast<char>(value_ & 0xFF));
  return out;
}

}  // namespace bplus
