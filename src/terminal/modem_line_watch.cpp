#include "terminal/modem_line_watch.h"

#include <QMetaObject>

#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr int kWatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

// A signal without SA_RESTART ends the thread's wait in the kernel with EINTR;
// its handler has nothing to do.
int wakeSignal() {
  static std::once_flag installed;
  static const int number = SIGRTMIN + 1;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
  });
  return number;
}

// The driver's counts of line changes; all zero where it keeps none.
serial_icounter_struct changeCounts(int fd) {
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) counts = {};
  return counts;
}

bool sameCounts(const serial_icounter_struct& a, const serial_icounter_struct& b) {
  return a.cts == b.cts && a.dsr == b.dsr && a.dcd == b.dcd && a.rng == b.rng;
}

}  // namespace

void ModemLineWatch::start(int fd) {
  stop();
  wakeSignal();
  stopping_ = false;
  finished_ = false;
  const int generation = ++generation_;
  thread_ = std::thread([this, fd, generation] { watch(fd, generation); });
}

void ModemLineWatch::stop() {
  ++generation_;
  if (!thread_.joinable()) return;
  stopping_ = true;
  // The signal may land just before the thread enters its wait, so it is sent until the thread is gone.
  while (!finished_) {
    ::pthread_kill(thread_.native_handle(), wakeSignal());
    ::poll(nullptr, 0, 1);
  }
  thread_.join();
}

// The kernel's wait sees only changes after it began: a change between reading
// the lines and waiting again shows in the driver's counts, read before each wait.
void ModemLineWatch::watch(int fd, int generation) {
  serial_icounter_struct seen = changeCounts(fd);
  post(generation, false, 0);
  while (!stopping_) {
    const serial_icounter_struct now = changeCounts(fd);
    if (!sameCounts(now, seen)) {
      seen = now;
      post(generation, false, 0);
      continue;
    }
    if (::ioctl(fd, TIOCMIWAIT, kWatchedLines) == 0) {
      seen = changeCounts(fd);
      post(generation, false, 0);
      continue;
    }
    if (errno == EINTR) continue;
    post(generation, true, errno);
    break;
  }
  finished_ = true;
}

void ModemLineWatch::post(int generation, bool failedToWait, int error) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, failedToWait, error] {
        if (generation != generation_) return;
        if (failedToWait) {
          Q_EMIT failed(error);
        } else {
          Q_EMIT changed();
        }
      },
      Qt::QueuedConnection);
}
