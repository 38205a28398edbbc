#pragma once

#include <QObject>
#include <QString>

#include <optional>

class Clock;
class QLabel;
class ClockTimer;

// How long the login has lasted, counted from the ticks that saw it: each tick
// that sees a new whole second counts one second, however many went by since
// the tick before. Seconds during which no tick ran (the window busy) are not
// caught up.
class ConnectionTimeCount {
 public:
  // Counters back to zero for a new login. The second last seen is kept, so the
  // first tick of the new login counts at once.
  void reset();
  // A tick at `elapsedMs` on the monotonic clock; true when it counted a second.
  bool tick(qint64 elapsedMs);
  // hh:mm:ss with at least two digits each.
  QString text() const;

 private:
  int ClockSeconds = 0;
  int ClockMinutes = 0;
  int ClockHours = 0;
  std::optional<qint64> ClockLastTime;  // the whole second of the last tick that counted
};

// The connection clock on Cunter, driven by the main window's Timer2: its first
// tick 50 ms after the start, then one tick just after each whole second.
class ConnectionClock : public QObject {
  Q_OBJECT

 public:
  ConnectionClock(ClockTimer* Timer2, Clock& clock, QLabel* Cunter, QObject* parent = nullptr);

  // At a dial, before the busy state: the counters to zero. Cunter keeps the
  // access point until the first tick.
  void reset();
  // After a completed login, before the online state: Timer2 on.
  void start();
  // At a hang-up: Timer2 off and Cunter emptied.
  void stop();
  // One tick of Timer2; the next comes when the second turns.
  void tick();

 private:
  ClockTimer* Timer2_;
  Clock& clock_;
  QLabel* Cunter_;
  ConnectionTimeCount count_;
};
