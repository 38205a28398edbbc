/*
 * write() queues bytes and flush() sends what the descriptor takes at once; the write notifier
 * calls flush() again for the rest. End of input, a failed descriptor and a finished
 * closeWhenWritten() all lead to shut(), which closes the descriptors and emits closed().
 */
#include "sim/tool/fd_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

FdChannel::FdChannel(int readFd, int writeFd, QObject* parent)
    : QObject(parent),
      fd_(readFd),
      writeFd_(writeFd),
      readable_(readFd, QSocketNotifier::Read),
      writable_(writeFd, QSocketNotifier::Write) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
  // A descriptor with room would fire without pause, so this notifier is on only while bytes wait.
  writable_.setEnabled(false);
  connect(&readable_, &QSocketNotifier::activated, this, &FdChannel::onReadable);
  connect(&writable_, &QSocketNotifier::activated, this, &FdChannel::flush);
}

// Destruction closes the descriptors without emitting closed(), and bytes still waiting are lost.
FdChannel::~FdChannel() {
  readable_.setEnabled(false);
  writable_.setEnabled(false);
  if (fd_ >= 0) ::close(fd_);
  if (fd_ >= 0 && writeFd_ != fd_) ::close(writeFd_);
}

void FdChannel::write(const QByteArray& bytes) {
  if (fd_ < 0 || closing_) return;
  outgoing_ += bytes;
  flush();
}

void FdChannel::closeWhenWritten() {
  closing_ = true;
  flush();
}

void FdChannel::onReadable() {
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    Q_EMIT received(QByteArray(buffer, static_cast<qsizetype>(n)));
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    shut();
  }
}

void FdChannel::flush() {
  while (!outgoing_.isEmpty()) {
    const ssize_t n = ::write(writeFd_, outgoing_.constData(), static_cast<size_t>(outgoing_.size()));
    // Nothing is lost here: the bytes stay queued and the notifier enabled below tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n <= 0) return shut();
    outgoing_.remove(0, n);
  }
  writable_.setEnabled(!outgoing_.isEmpty());
  if (closing_ && outgoing_.isEmpty()) shut();
}

void FdChannel::shut() {
  if (fd_ < 0) return;
  readable_.setEnabled(false);
  writable_.setEnabled(false);
  ::close(fd_);
  if (writeFd_ != fd_) ::close(writeFd_);
  // Set before the signal, so a slot that calls write() or causes another shut() finds the channel
  // already closed.
  fd_ = -1;
  outgoing_.clear();
  Q_EMIT closed();
}
