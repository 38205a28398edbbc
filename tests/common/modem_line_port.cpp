#include "common/modem_line_port.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>

namespace {

struct PortState {
  std::mutex mutex;
  dev_t device = 0;
  int lines = 0;
  serial_icounter_struct counts{};
  // Closing the write end wakes every wait begun before the change; each change makes a new pipe.
  int changeRead = -1;
  int changeWrite = -1;
  int waiting = 0;
  int reads = 0;
};

PortState& port() {
  static PortState state;
  return state;
}

bool isPort(int fd) {
  struct stat status {};
  std::lock_guard lock(port().mutex);
  return port().device != 0 && ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == port().device;
}

// Until the lines change or a signal comes, as a driver's wait.
int waitForChange() {
  int change = -1;
  {
    std::lock_guard lock(port().mutex);
    change = ::dup(port().changeRead);
    ++port().waiting;
  }
  pollfd watched{.fd = change, .events = POLLIN, .revents = 0};
  const int woken = ::poll(&watched, 1, -1);
  const int error = errno;
  ::close(change);
  std::lock_guard lock(port().mutex);
  --port().waiting;
  if (woken < 0) {
    errno = error;
    return -1;
  }
  return 0;
}

int answer(unsigned long request, void* argument) {
  switch (request) {
    case TIOCMGET: {
      std::lock_guard lock(port().mutex);
      ++port().reads;
      *static_cast<int*>(argument) = port().lines;
      return 0;
    }
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
      return 0;
    case TIOCGICOUNT: {
      std::lock_guard lock(port().mutex);
      *static_cast<serial_icounter_struct*>(argument) = port().counts;
      return 0;
    }
    case TIOCMIWAIT:
      return waitForChange();
    default:
      return 1;
  }
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (isPort(fd)) {
    const int answered = answer(request, argument);
    if (answered <= 0) return answered;
  }
  using Ioctl = int (*)(int, unsigned long, void*);
  static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, argument);
}

ModemLinePort::ModemLinePort(int lines) {
  int change[2];
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  struct stat status {};
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::stat(::ptsname(master), &status) != 0 || ::pipe2(change, O_CLOEXEC) != 0) {
    if (master >= 0) ::close(master);
    return;
  }
  master_ = master;
  slavePath_ = QString::fromLocal8Bit(::ptsname(master));
  std::lock_guard lock(port().mutex);
  port().device = status.st_rdev;
  port().lines = lines;
  port().counts = {};
  port().changeRead = change[0];
  port().changeWrite = change[1];
  port().reads = 0;
}

ModemLinePort::~ModemLinePort() {
  if (master_ < 0) return;
  std::lock_guard lock(port().mutex);
  port().device = 0;
  ::close(port().changeRead);
  ::close(port().changeWrite);
  ::close(master_);
}

void ModemLinePort::setLines(int lines) {
  int change[2];
  if (::pipe2(change, O_CLOEXEC) != 0) return;
  std::lock_guard lock(port().mutex);
  const int changed = port().lines ^ lines;
  port().lines = lines;
  port().counts.cts += (changed & TIOCM_CTS) ? 1 : 0;
  port().counts.dsr += (changed & TIOCM_DSR) ? 1 : 0;
  port().counts.dcd += (changed & TIOCM_CD) ? 1 : 0;
  port().counts.rng += (changed & TIOCM_RNG) ? 1 : 0;
  ::close(port().changeRead);
  ::close(port().changeWrite);
  port().changeRead = change[0];
  port().changeWrite = change[1];
}

int ModemLinePort::waiting() const {
  std::lock_guard lock(port().mutex);
  return port().waiting;
}

int ModemLinePort::reads() const {
  std::lock_guard lock(port().mutex);
  return port().reads;
}
