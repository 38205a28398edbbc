/*
 * Keeps a credit that take() first tops up for the time since its last call and then spends on the
 * front of the queue. nextDeadline() works from the credit and the room verdict that take() left.
 */
#include "netmodem/pacer.h"

#include <algorithm>

qint64 Pacer::burstCredit() const { return std::max<qint64>(1000, qint64{bytesPerSecond_} * kBurstMs); }

void Pacer::restart(qint64 now, bool paced) {
  paced_ = paced;
  waiting_.clear();
  credit_ = burstCredit();
  creditAt_ = now;
  heldByRoom_ = false;
}

QByteArray Pacer::take(qint64 now, qint64 room) {
  qint64 allowed = waiting_.size();
  if (paced_) {
    credit_ = std::min(burstCredit(), credit_ + std::max<qint64>(0, now - creditAt_) * bytesPerSecond_);
    creditAt_ = std::max(creditAt_, now);
    allowed = std::min(allowed, credit_ / 1000);
  }
  heldByRoom_ = room < allowed;
  const qint64 n = std::max<qint64>(0, std::min(allowed, room));
  if (n == 0) return {};
  if (paced_) credit_ -= n * 1000;
  const QByteArray going = waiting_.left(n);
  waiting_.remove(0, n);
  return going;
}

std::optional<qint64> Pacer::nextDeadline() const {
  if (waiting_.isEmpty() || heldByRoom_ || !paced_) return std::nullopt;
  const qint64 missing = std::max<qint64>(0, 1000 - credit_);
  // Rounded up to reach a whole byte: from no credit 11 bytes a second need 91 ms, while 960 need
  // 2 and kStepMs wins.
  const qint64 untilByte = (missing + bytesPerSecond_ - 1) / bytesPerSecond_;
  return creditAt_ + std::max(kStepMs, untilByte);
}
