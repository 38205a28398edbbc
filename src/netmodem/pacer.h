#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What the terminal sends, let go no faster than the port's speed, as a modem
// line carries it: a credit of bytes grows with the time and is spent on what
// waits, and after a pause only a short burst goes at once. Unpaced, it lets
// everything go as soon as there is room. Fed bytes and time (program
// milliseconds), no timer of its own: the adapter takes what may go after each
// feed, at nextDeadline() and whenever the network has room again.
class Pacer {
 public:
  // A twentieth of a second's worth may go at once after a pause.
  static constexpr qint64 kBurstMs = 50;
  // Bytes are let go no oftener than this: a timer a byte would cost more than the bytes.
  static constexpr qint64 kStepMs = 10;

  explicit Pacer(int bytesPerSecond = 960) { setSpeed(bytesPerSecond); }

  // The port's speed in bytes a second; what waits goes at the new speed from now.
  void setSpeed(int bytesPerSecond) { bytesPerSecond_ = qMax(1, bytesPerSecond); }
  // A call starts: nothing waits, and a burst may go at once.
  void restart(qint64 now, bool paced);
  void feed(const QByteArray& bytes) { waiting_ += bytes; }
  // What may go at `now`, never more than `room` bytes (what the network takes now).
  QByteArray take(qint64 now, qint64 room);
  // When take() has more to give though nothing else happens; none while
  // nothing waits, or while the network's room, not the time, holds it back.
  std::optional<qint64> nextDeadline() const;

  qint64 waiting() const { return waiting_.size(); }
  void clear() { waiting_.clear(); }

 private:
  qint64 burstCredit() const;

  int bytesPerSecond_ = 1;
  bool paced_ = true;
  QByteArray waiting_;
  // In thousandths of a byte: a millisecond at the port's speed earns bytesPerSecond_ of them.
  qint64 credit_ = 0;
  qint64 creditAt_ = 0;
  bool heldByRoom_ = false;
};
