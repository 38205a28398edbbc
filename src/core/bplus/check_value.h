#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace bplus {

enum class CheckMethod { Checksum, Crc16 };

quint8 checksumStep(quint8 sum, quint8 byte);
quint16 crc16Step(quint16 crc, quint8 byte);
// CRC-16 as the protocol uses it for packets and for resuming: XMODEM's, started at 0xFFFF.
quint16 crc16(const QByteArray& bytes);

// The running check of one packet, over the unquoted bytes from the sequence
// digit to ETX.
class CheckValue {
 public:
  explicit CheckValue(CheckMethod method)
      : method_(method), value_(method == CheckMethod::Crc16 ? 0xFFFF : 0) {}

  void add(quint8 byte);
  void add(const QByteArray& bytes);
  // High byte first for CRC-16.
  QByteArray bytes() const;
  static int size(CheckMethod method) { return method == CheckMethod::Crc16 ? 2 : 1; }

 private:
  CheckMethod method_;
  quint16 value_;
};

}  // namespace bplus
