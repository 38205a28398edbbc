/*
 * Counts online seconds and shows them on the label. Each timeout reads the clock, lets count_
 * decide whether a new second began, and sets the wait for the next.
 */
#include "shell/connection_clock.h"

#include "core/clock.h"

#include <QLabel>

namespace {

constexpr int kFirstTickMs = 50;
constexpr qint64 kSecondMs = 1000;

}  // namespace

void ConnectionTimeCount::reset() {
  ClockSeconds = 0;
  ClockMinutes = 0;
  ClockHours = 0;
}

bool ConnectionTimeCount::tick(qint64 elapsedMs) {
  const qint64 second = elapsedMs / 1000;
  // Before the first tick ClockLastTime is empty and equals no second, so that tick counts.
  if (ClockLastTime == second) return false;
  ClockLastTime = second;
  if (ClockSeconds < 59) {
    ++ClockSeconds;
    return true;
  }
  // Seconds carry into minutes and minutes into hours: 00:59:59 becomes 01:00:00. Hours have no
  // limit.
  ClockSeconds = 0;
  if (ClockMinutes < 59) {
    ++ClockMinutes;
  } else {
    ClockMinutes = 0;
    ++ClockHours;
  }
  return true;
}

QString ConnectionTimeCount::text() const {
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return two(ClockHours) + QLatin1Char(':') + two(ClockMinutes) + QLatin1Char(':') + two(ClockSeconds);
}

ConnectionClock::ConnectionClock(ClockTimer* Timer2, Clock& clock, QLabel* Cunter, QObject* parent)
    : QObject(parent), Timer2_(Timer2), clock_(clock), Cunter_(Cunter) {
  connect(Timer2_, &ClockTimer::timeout, this, &ConnectionClock::tick);
}

void ConnectionClock::reset() { count_.reset(); }

void ConnectionClock::start() { Timer2_->start(kFirstTickMs); }

void ConnectionClock::stop() {
  Timer2_->stop();
  Cunter_->clear();
}

void ConnectionClock::tick() {
  const qint64 now = clock_.elapsedMs();
  if (count_.tick(now)) Cunter_->setText(count_.text());
  // At 12340 ms the wait is 1000 - 340 = 660 ms, which keeps delays from adding up.
  if (Timer2_->isActive()) Timer2_->setInterval(kSecondMs - now % kSecondMs);
}
