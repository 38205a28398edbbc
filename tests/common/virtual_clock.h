#pragma once

#include "core/clock.h"

#include <QObject>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

// The tests' clock: time stands still while anything is ready to run, and
// jumps to the earliest deadline of a ClockTimer when the event loop would
// otherwise block. Timers fire one at a time in deadline order (equal
// deadlines in the order they were armed), at their exact times, however
// slow or busy the machine is. The date starts today at noon, so no test
// crosses midnight; `daysAhead` moves it on.
class VirtualClock final : public QObject, public Clock {
  Q_OBJECT

 public:
  VirtualClock();
  ~VirtualClock() override;

  qint64 elapsedMs() const override { return now_; }
  QDateTime now() const override;
  void sleepBlocking(int programMs) override { skip(programMs); }

  // Runs the event loop until `done` holds or `limitMs` of program time has
  // passed; true when `done` held.
  bool runUntil(const std::function<bool()>& done, qint64 limitMs);
  // Runs the event loop for `programMs` of program time.
  void runFor(qint64 programMs);
  // Runs what is ready to run (queued deliveries, zero timers), without moving time.
  void settle();
  // Calls `action` once `programMs` from now, while `context` lives.
  void at(qint64 programMs, QObject* context, std::function<void()> action);
  void at(qint64 programMs, std::function<void()> action) { at(programMs, this, std::move(action)); }
  // Moves time on at a stroke, firing nothing: as if the process had been
  // held off the processor.
  void skip(qint64 programMs) { now_ += std::max<qint64>(0, programMs); }

  // The clock of the test that runs now: the newest one alive.
  static VirtualClock& current();

  int daysAhead = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void arm(ClockTimer& timer, qint64 dueMs) override;
  void disarm(ClockTimer& timer) override;
  void probeIdle();
  void postProbe();
  void fireNext();

  using Entry = std::tuple<qint64, quint64, ClockTimer*>;  // deadline, order armed, timer
  std::set<Entry> due_;
  qint64 now_ = 0;
  quint64 armed_ = 0;
  QDateTime start_;
  quint64 events_ = 0;
  quint64 eventsAtProbe_ = 0;
  bool probing_ = false;
  int quietProbes_ = 0;
  bool settling_ = false;
  bool idleSeen_ = false;
};

// Waits on program time for a condition, as QTRY_VERIFY and QTRY_COMPARE do
// on the wall clock, and says what did not happen.
#define VTRY_VERIFY_WITH_TIMEOUT(expr, limitMs)                                                \
  QVERIFY2(VirtualClock::current().runUntil([&] { return static_cast<bool>(expr); }, limitMs), \
           "did not happen within " #limitMs " ms of program time: " #expr)
#define VTRY_VERIFY(expr) VTRY_VERIFY_WITH_TIMEOUT(expr, 120'000)
#define VTRY_COMPARE_WITH_TIMEOUT(actual, expected, limitMs)                           \
  do {                                                                                 \
    VirtualClock::current().runUntil([&] { return (actual) == (expected); }, limitMs); \
    QCOMPARE(actual, expected);                                                        \
  } while (false)
#define VTRY_COMPARE(actual, expected) VTRY_COMPARE_WITH_TIMEOUT(actual, expected, 120'000)
