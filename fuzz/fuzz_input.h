#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// A fuzzer's input read as the choices it makes: bytes taken one by one from
// the front, then the rest as data.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)) {}

  bool atEnd() const { return at_ >= bytes_.size(); }
  // 0 once the input is used up.
  std::uint8_t byte() { return atEnd() ? 0 : static_cast<std::uint8_t>(bytes_.at(at_++)); }
  QByteArray take(qsizetype count) {
    const QByteArray taken = bytes_.mid(at_, count);
    at_ += taken.size();
    return taken;
  }
  QByteArray rest() { return take(bytes_.size() - at_); }

 private:
  QByteArray bytes_;
  qsizetype at_ = 0;
};

// Where a stream is cut into the pieces it arrives in: one byte for the count
// of lengths, then the lengths (an empty piece among them), used in turn.
class Cuts {
 public:
  explicit Cuts(FuzzInput& input) {
    const int count = input.byte() % 8;
    for (int i = 0; i < count; ++i) lengths_.append(input.byte());
  }

  // The pieces of `bytes`, which put together are `bytes` again.
  QList<QByteArray> pieces(const QByteArray& bytes) const {
    QList<QByteArray> pieces;
    qsizetype at = 0;
    for (qsizetype i = 0; at < bytes.size(); ++i) {
      // Lengths that are all 0 would never get anywhere: the rest comes whole after one round.
      const qsizetype length =
          lengths_.isEmpty() || i >= lengths_.size() * 64 ? bytes.size() - at : lengths_[i % lengths_.size()];
      pieces.append(bytes.mid(at, length));
      at += length;
    }
    return pieces;
  }

 private:
  QList<std::uint8_t> lengths_;
};
