#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <optional>

// What the far side of the simulated line sends, each piece at its own time:
// a host takes a moment before it answers, and a long text leaves at the pace
// of the line. Pieces leave in the order they were queued.
class HostOutput {
 public:
  // Queues `bytes` to leave `delayMs` after the last queued piece, or after
  // `now` when nothing waits.
  void say(qint64 now, const QByteArray& bytes, qint64 delayMs = 0);
  // Like say(), in pieces spaced as a 57600 bit/s line carries them.
  void stream(qint64 now, const QByteArray& bytes, qint64 delayMs = 0);

  QByteArray takeDue(qint64 now);
  std::optional<qint64> nextDue() const;
  // When the last queued piece leaves; `now` when nothing waits.
  qint64 doneAt(qint64 now) const;
  void clear() { pieces_.clear(); }

 private:
  struct Piece {
    qint64 due;
    QByteArray bytes;
  };
  std::deque<Piece> pieces_;
};
