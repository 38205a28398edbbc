#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// Time as the program sees it. Durations are monotonic and in the program's
// milliseconds, and every timer of the program and the simulator takes its
// deadline from here: on the system clock they run in real time; on the
// tests' virtual clock time jumps to the next deadline whenever nothing else
// is ready to run, so the same code gives the same result on any machine.
class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start, never going backwards.
  virtual qint64 elapsedMs() const = 0;
  // The time of day and date, from the system clock.
  virtual QDateTime now() const = 0;
  // A pause that blocks the user interface, for the few waits that must.
  virtual void sleepBlocking(int programMs) = 0;

 private:
  friend class ClockTimer;
  // Has `timer` fire once elapsedMs() reaches `dueMs`; arming again replaces the deadline.
  virtual void arm(ClockTimer& timer, qint64 dueMs) = 0;
  virtual void disarm(ClockTimer& timer) = 0;

  // Timers left over after their clock is gone (an object whose deletion was
  // deferred past the end of a test) neither arm nor disarm.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// A timer on a Clock, shaped like QTimer: single-shot or repeating, an
// interval in program milliseconds.
class ClockTimer final : public QObject {
  Q_OBJECT

 public:
  explicit ClockTimer(Clock& clock, QObject* parent = nullptr);
  ~ClockTimer() override;

  // Calls `action` once, `programMs` from now, unless `context` is gone by then.
  static void singleShot(Clock& clock, qint64 programMs, QObject* context, std::function<void()> action);

  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
  bool isSingleShot() const { return singleShot_; }
  // As with QTimer, a new interval restarts an active timer.
  void setInterval(qint64 programMs);
  qint64 interval() const { return interval_; }
  bool isActive() const { return active_; }

  void start(qint64 programMs);
  void start() { start(interval_); }
  // Fires once at an engine's next deadline (program milliseconds), or stops when it has none.
  void startAt(std::optional<qint64> dueMs);
  void stop();

  // Called by the clock when the deadline has come.
  void expire();
  // The wall clock's own timer, for SystemClock.
  QTimer& wallTimer() { return wall_; }

 Q_SIGNALS:
  void timeout();

 private:
  bool clockAlive() const { return !clockAlive_.expired(); }

  Clock& clock_;
  std::weak_ptr<const bool> clockAlive_;
  QTimer wall_;
  qint64 interval_ = 0;
  bool singleShot_ = false;
  bool active_ = false;
};

// The wall clock; with a speed above 1 durations pass that many times faster
// (the simulator tool's time scale).
class SystemClock final : public Clock {
 public:
  explicit SystemClock(double speed = 1.0);

  qint64 elapsedMs() const override;
  QDateTime now() const override;
  void sleepBlocking(int programMs) override;

 private:
  void arm(ClockTimer& timer, qint64 dueMs) override;
  void disarm(ClockTimer& timer) override;

  double speed_;
  qint64 start_;
};
