#include "sim/tool/pty_port.h"

#include <QFile>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <utility>

PtyPort::PtyPort() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  const char* name = ::ptsname(master_);
  if (!name) return;
  slavePath_ = QFile::decodeName(name);
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  // Raw until the program sets its own: a fresh terminal would echo the modem's words back to it.
  termios settings{};
  if (slave_ >= 0 && ::tcgetattr(slave_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(slave_, TCSANOW, &settings);
  }
}

PtyPort::~PtyPort() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

int PtyPort::takeMaster() { return std::exchange(master_, -1); }

int PtyPort::speed() const {
  static constexpr std::array<std::pair<speed_t, int>, 12> kSpeeds{{
      {B300, 300},
      {B1200, 1200},
      {B2400, 2400},
      {B4800, 4800},
      {B9600, 9600},
      {B19200, 19200},
      {B38400, 38400},
      {B57600, 57600},
      {B115200, 115200},
      {B230400, 230400},
      {B460800, 460800},
      {B921600, 921600},
  }};
  termios settings{};
  if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) return 0;
  const speed_t speed = ::cfgetospeed(&settings);
  for (const auto& [code, bps] : kSpeeds) {
    if (code == speed) return bps;
  }
  return 0;
}

bool PtyPort::dataTerminalReady() const {
  termios settings{};
  return slave_ < 0 || ::tcgetattr(slave_, &settings) != 0 || ::cfgetospeed(&settings) != B0;
}
