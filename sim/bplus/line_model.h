#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>
#include <random>

// One direction of a modelled serial line in virtual time: bytes leave one
// after another at the line rate (ten bits a byte) and arrive a fixed
// latency later. It can damage bytes at random, pass what is written through
// a filter first (to lose or repeat pieces), and be cut.
class LineModel {
 public:
  LineModel(int bitsPerSecond, qint64 latencyMs);

  // Each byte is damaged with this probability, from `seed`.
  void setErrorRate(double perByte, quint32 seed);
  // Sees each piece written and returns what goes on the line instead.
  void setFilter(std::function<QByteArray(const QByteArray&)> filter) { filter_ = std::move(filter); }
  // The line goes dead: what is under way is lost and nothing passes any more.
  void cut();

  void put(const QByteArray& bytes, qint64 now);
  QByteArray take(qint64 now);
  std::optional<qint64> nextArrival() const;
  qint64 bytesCarried() const { return carried_; }

 private:
  struct Piece {
    QByteArray bytes;
    qint64 firstArrivalNs;
    qsizetype taken = 0;
  };

  qint64 byteNs_;
  qint64 latencyNs_;
  qint64 busyUntilNs_ = 0;
  double errorRate_ = 0.0;
  std::mt19937 random_;
  std::function<QByteArray(const QByteArray&)> filter_;
  bool cut_ = false;
  qint64 carried_ = 0;
  std::deque<Piece> pieces_;
};
