#pragma once

#include <QDateTime>

// Time as the program sees it. Durations are monotonic and in the program's
// milliseconds; a test clock scales them down so a 60-second wait passes in a
// fraction of a second while the code runs unchanged.
class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start, never going backwards.
  virtual qint64 elapsedMs() const = 0;
  // The time of day and date, from the system clock.
  virtual QDateTime now() const = 0;
  // How many real milliseconds a duration of the program lasts (for timers).
  virtual int realMs(int programMs) const = 0;
  // A pause that blocks the user interface, for the few waits that must.
  virtual void sleepBlocking(int programMs) = 0;
};

// The wall clock; with a speed above 1 durations pass that many times faster.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(double speed = 1.0);

  qint64 elapsedMs() const override;
  QDateTime now() const override;
  int realMs(int programMs) const override;
  void sleepBlocking(int programMs) override;

 private:
  double speed_;
  qint64 start_;
};
