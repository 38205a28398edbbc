/*
 * Feeds a tool's standard input through a non-blocking pipe. write() appends to one queue and
 * flush() drains it; what a full pipe refuses stays queued until the notifier calls flush() again.
 * When the pipe cannot be made, both descriptors stay at -1 and write() does nothing.
 */
#include "terminal/tool_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

ToolInput::ToolInput() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  readFd_ = fds[0];
  writeFd_ = fds[1];
  ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
  ::fcntl(writeFd_, F_SETPIPE_SZ, kPipeBytes);
  writable_ = std::make_unique<QSocketNotifier>(writeFd_, QSocketNotifier::Write);
  writable_->setEnabled(false);
  connect(writable_.get(), &QSocketNotifier::activated, this, &ToolInput::flush);
}

ToolInput::~ToolInput() {
  close();
  if (readFd_ >= 0) ::close(readFd_);
}

void ToolInput::toolStarted() {
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
}

void ToolInput::write(const QByteArray& bytes) {
  if (writeFd_ < 0 || bytes.isEmpty()) return;
  pending_ += bytes;
  if (!writable_->isEnabled()) flush();
}

// A tool that has ended takes nothing more: what waits for it goes.
void ToolInput::flush() {
  while (written_ < pending_.size()) {
    const ssize_t n = ::write(writeFd_, pending_.constData() + written_, size_t(pending_.size() - written_));
    if (n > 0) {
      written_ += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    pending_.clear();
    written_ = 0;
    break;
  }
  const bool tookSome = written_ > 0 || pending_.isEmpty();
  pending_.remove(0, written_);
  written_ = 0;
  // If 4 of 10 queued bytes went, the other 6 are now at the front and the notifier goes on. With
  // an empty queue it must be off, since a pipe with room would fire it again and again.
  writable_->setEnabled(!pending_.isEmpty());
  if (tookSome) Q_EMIT tookMore();
}

void ToolInput::close() {
  writable_.reset();
  if (writeFd_ >= 0) ::close(writeFd_);
  writeFd_ = -1;
  pending_.clear();
  written_ = 0;
}
