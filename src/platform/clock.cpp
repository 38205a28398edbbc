/*
 * Scales steady-clock time by a speed factor for durations, while now() stays unscaled.
 */
#include "platform/clock.h"

#include <QThread>

#include <chrono>
#include <cmath>

namespace {
qint64 monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// A speed of zero or less becomes 1, so realMs() never divides by zero.
SystemClock::SystemClock(double speed) : speed_(speed > 0 ? speed : 1.0), start_(monotonicMs()) {}

qint64 SystemClock::elapsedMs() const {
  return static_cast<qint64>(std::llround(static_cast<double>(monotonicMs() - start_) * speed_));
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

int SystemClock::realMs(int programMs) const {
  if (programMs <= 0) return 0;
  // At speed 1000, 100 ms rounds to 0 and is raised to 1.
  return std::max(1, static_cast<int>(std::lround(programMs / speed_)));
}

void SystemClock::sleepBlocking(int programMs) { QThread::msleep(static_cast<unsigned long>(realMs(programMs))); }
