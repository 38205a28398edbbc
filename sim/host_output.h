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
  // Like say(), in one piece, and what is queued after it waits until such
  // a line has carried it: for protocol frames, which must arrive whole.
  void paced(qint64 now, const QByteArray& bytes, qint64 delayMs = 0);

  QByteArray takeDue(qint64 now);
  std::optional<qint64> nextDue() const;
  // When the last queued piece leaves; `now` when nothing waits.
  qint64 doneAt(qint64 now) const;
  void clear() {
    pieces_.clear();
    freeAt_ = 0;
  }

 private:
  struct Piece {
    qint64 due;
    QByteArray bytes;
  };
  std::deque<Piece> pieces_;
  // When the line is free for the next piece.
  qint64 freeAt_ = 0;
};
