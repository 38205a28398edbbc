#pragma once

#include "core/line.h"

#include <QByteArray>

// A line whose far side runs inside this program (the simulated modem, the
// network modem). It behaves as a serial port does towards the terminal: what
// the far side produces waits here and is announced from the event loop, once
// for everything that came in the same turn, so the terminal never reads in
// the middle of the far side's step; opening raises DTR; closing drops break
// and DTR and forgets what the terminal has not read.
class QueuedLine : public Line {
  Q_OBJECT

 public:
  using Line::Line;

  CommResult open(const LineParameters& parameters) override;
  void close() override;
  bool isOpen() const override { return open_; }
  QByteArray readAll() override;

  // Bytes from the far side that the terminal has not taken yet.
  qint64 waitingForTerminal() const { return pending_.size(); }

 protected:
  // Keeps bytes for the terminal and announces them with readyRead from the
  // event loop; a closed line drops them.
  void queueForTerminal(const QByteArray& bytes);

 private:
  void deliver();

  bool open_ = false;
  QByteArray pending_;
  bool deliveryQueued_ = false;
};
