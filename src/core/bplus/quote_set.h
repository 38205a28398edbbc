#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace bplus {

// The control bytes (0x00-0x1F, 0x80-0x9F) a sender prefixes with DLE and
// masks. Other bytes are never quoted.
class QuoteSet {
 public:
  // ETX ENQ DLE XON XOFF NAK: quoted whatever the two sides agree.
  static QuoteSet minimal();
  // Every control byte, as the parameter packet is sent.
  static QuoteSet allControls();
  // From the eight masks Q1..Q8 of a parameter packet: bit 7 of Q1 is 0x00.
  static QuoteSet fromMasks(const QByteArray& masks);

  QByteArray masks() const;
  bool contains(quint8 byte) const;
  void add(quint8 byte);
  QuoteSet united(const QuoteSet& other) const { return QuoteSet(bits_ | other.bits_); }
  bool operator==(const QuoteSet& other) const { return bits_ == other.bits_; }

  // Appends `byte` to `out` as it goes on the line.
  void append(QByteArray& out, quint8 byte) const;

 private:
  explicit QuoteSet(quint64 bits = 0) : bits_(bits) {}
  static int bitOf(quint8 byte);

  // Bit n: control byte n for 0x00-0x1F, 0x80 + (n - 32) above.
  quint64 bits_;
};

// The byte a quoted form stands for, or -1 when `masked` is no quoted form.
int unquote(quint8 masked);

}  // namespace bplus
