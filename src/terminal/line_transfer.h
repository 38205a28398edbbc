#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A transfer that has the line while it runs: a B Plus session or a ZMODEM,
// YMODEM or XMODEM tool. What the line brings goes to it alone, none of it to
// the screen or the communication log, and what it sends goes to the line.
// The component reads the line no faster than room() says, so what the host
// sends faster than the transfer takes waits in the line (and, behind the
// network modem, at the host), not in memory.
class LineTransfer : public QObject {
  Q_OBJECT

 public:
  // How a transfer ended, for the component; each kind tells its own details.
  enum class End { Done, Failed, Cancelled, LineGone };
  enum class Loss { CarrierLost, PortClosed };

  using QObject::QObject;

  virtual void start() = 0;
  virtual bool running() const = 0;
  virtual void feed(const QByteArray& bytes) = 0;
  // How much more it takes now without holding more than it can pass on.
  virtual qint64 room() const = 0;
  // The user's cancel: the protocol's cancel reaches the host, and the transfer ends.
  virtual void cancel() = 0;
  // Nothing more comes or goes on the line.
  virtual void lineGone(Loss why) = 0;
  // Text the program would send meanwhile (the lists, the ten-key pad) is
  // held back: it would land in a tool's stream. B Plus lets it through.
  virtual bool holdsOtherText() const = 0;

 Q_SIGNALS:
  // Bytes of the file moved so far; total -1 while unknown. `name` is the
  // file's name as the user knows it, empty until the host has named a download.
  void progress(const QString& name, qint64 bytes, qint64 total);
  // It takes more of the line again.
  void roomMade();
  // What the host sent after the transfer was over; comes before `finished`.
  void afterEnd(const QByteArray& bytes);
  void finished(LineTransfer::End end);
};
