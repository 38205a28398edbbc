#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// A named pipe for a test, watched from a thread of its own. Should the code
// under test open it to read, the watch opens it to write and closes it again,
// so that open returns (with nothing to read) instead of waiting for ever, and
// `opened()` tells the test what happened. Code that leaves the pipe alone is
// never unblocked by anything: the test sees what the code did, not how fast.
class NamedPipe {
 public:
  explicit NamedPipe(const QString& path)
      : made_(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0),
        watch_([this, name = QFile::encodeName(path)] {
          while (!stop_) {
            // Only succeeds while a reader has the pipe open, or waits in its open.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              opened_ = true;
              ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~NamedPipe() {
    stop_ = true;
    watch_.join();
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  bool made() const { return made_; }
  bool opened() const { return opened_; }

 private:
  bool made_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watch_;
};
