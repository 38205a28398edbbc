#include "core/clock.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
qint64 monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// QTimer takes an int; a day is further than any of the program's deadlines.
constexpr qint64 kLongestWallWaitMs = 24 * 3600 * 1000;
}  // namespace

ClockTimer::ClockTimer(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), clockAlive_(clock.alive_) {
  wall_.setSingleShot(true);
  wall_.setTimerType(Qt::PreciseTimer);
  connect(&wall_, &QTimer::timeout, this, &ClockTimer::expire);
}

ClockTimer::~ClockTimer() {
  if (clockAlive()) clock_.disarm(*this);
}

void ClockTimer::singleShot(Clock& clock, qint64 programMs, QObject* context, std::function<void()> action) {
  auto* timer = new ClockTimer(clock, context);
  timer->setSingleShot(true);
  connect(timer, &ClockTimer::timeout, context, [timer, action = std::move(action)] {
    timer->deleteLater();
    action();
  });
  timer->start(programMs);
}

void ClockTimer::start(qint64 programMs) {
  interval_ = std::max<qint64>(0, programMs);
  if (!clockAlive()) return;
  active_ = true;
  clock_.arm(*this, clock_.elapsedMs() + interval_);
}

void ClockTimer::setInterval(qint64 programMs) {
  interval_ = std::max<qint64>(0, programMs);
  if (active_) start();
}

void ClockTimer::startAt(std::optional<qint64> dueMs) {
  if (!dueMs) {
    stop();
    return;
  }
  singleShot_ = true;
  if (clockAlive()) start(std::max<qint64>(0, *dueMs - clock_.elapsedMs()));
}

void ClockTimer::stop() {
  active_ = false;
  if (clockAlive()) clock_.disarm(*this);
}

// A repeating timer is armed again before its receivers run, so one that stops it stays stopped.
void ClockTimer::expire() {
  if (!active_ || !clockAlive()) return;
  if (singleShot_) {
    active_ = false;
  } else {
    clock_.arm(*this, clock_.elapsedMs() + std::max<qint64>(1, interval_));
  }
  Q_EMIT timeout();
}

SystemClock::SystemClock(double speed) : speed_(speed > 0 ? speed : 1.0), start_(monotonicMs()) {}

qint64 SystemClock::elapsedMs() const {
  return static_cast<qint64>(std::llround(static_cast<double>(monotonicMs() - start_) * speed_));
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

void SystemClock::sleepBlocking(int programMs) {
  if (programMs > 0) QThread::msleep(static_cast<unsigned long>(std::lround(programMs / speed_)));
}

void SystemClock::arm(ClockTimer& timer, qint64 dueMs) {
  const double realMs = std::ceil(static_cast<double>(dueMs - elapsedMs()) / speed_);
  timer.wallTimer().start(static_cast<int>(std::clamp<double>(realMs, 0, kLongestWallWaitMs)));
}

void SystemClock::disarm(ClockTimer& timer) { timer.wallTimer().stop(); }
