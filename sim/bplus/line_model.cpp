#include "sim/bplus/line_model.h"

#include <algorithm>

LineModel::LineModel(int bitsPerSecond, qint64 latencyMs)
    : byteNs_(10'000'000'000 / bitsPerSecond), latencyNs_(latencyMs * 1'000'000) {}

void LineModel::setErrorRate(double perByte, quint32 seed) {
  errorRate_ = perByte;
  random_.seed(seed);
}

void LineModel::cut() {
  cut_ = true;
  pieces_.clear();
}

void LineModel::put(const QByteArray& written, qint64 now) {
  if (cut_) return;
  QByteArray bytes = filter_ ? filter_(written) : written;
  if (bytes.isEmpty()) return;
  if (errorRate_ > 0) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> bit(0, 7);
    for (char& b : bytes) {
      if (chance(random_) < errorRate_) b = static_cast<char>(b ^ (1 << bit(random_)));
    }
  }
  const qint64 startNs = std::max(now * 1'000'000, busyUntilNs_);
  busyUntilNs_ = startNs + bytes.size() * byteNs_;
  carried_ += bytes.size();
  pieces_.push_back({bytes, startNs + byteNs_ + latencyNs_});
}

QByteArray LineModel::take(qint64 now) {
  QByteArray out;
  const qint64 nowNs = now * 1'000'000;
  while (!pieces_.empty()) {
    Piece& p = pieces_.front();
    if (p.firstArrivalNs > nowNs) break;
    const qsizetype arrived = std::min<qsizetype>(p.bytes.size(), (nowNs - p.firstArrivalNs) / byteNs_ + 1);
    out += p.bytes.mid(p.taken, arrived - p.taken);
    p.taken = arrived;
    if (p.taken < p.bytes.size()) break;
    pieces_.pop_front();
  }
  return out;
}

std::optional<qint64> LineModel::nextArrival() const {
  if (pieces_.empty()) return std::nullopt;
  const Piece& p = pieces_.front();
  const qint64 ns = p.firstArrivalNs + p.taken * byteNs_;
  return (ns + 999'999) / 1'000'000;
}
