#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

// One end of a byte stream on a file descriptor (a pseudo-terminal's master
// side, a TCP connection) or a pair of them (standard input and output), read
// and written from the event loop without ever blocking: what the other end
// does not take yet waits here.
class FdChannel : public QObject {
  Q_OBJECT

 public:
  // Takes the descriptor over; it is closed with the channel.
  explicit FdChannel(int fd, QObject* parent = nullptr) : FdChannel(fd, fd, parent) {}
  FdChannel(int readFd, int writeFd, QObject* parent = nullptr);
  ~FdChannel() override;

  void write(const QByteArray& bytes);
  // Ends the stream once all that waits has been written.
  void closeWhenWritten();

 Q_SIGNALS:
  void received(const QByteArray& bytes);
  // The other end went away, the descriptor failed, or closeWhenWritten() is done.
  void closed();

 private:
  void onReadable();
  void flush();
  void shut();

  int fd_;
  int writeFd_;
  QSocketNotifier readable_;
  QSocketNotifier writable_;
  QByteArray outgoing_;
  bool closing_ = false;
};
