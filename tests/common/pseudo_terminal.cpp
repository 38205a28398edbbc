#include "common/pseudo_terminal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  slavePath_ = QFile::decodeName(::ptsname(master_));
  observer_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
}

PseudoTerminal::~PseudoTerminal() {
  if (observer_ >= 0) ::close(observer_);
  closeMaster();
}

void PseudoTerminal::send(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n <= 0) return;
    done += n;
  }
}

QByteArray PseudoTerminal::readUntil(const QByteArray& tail, int timeoutMs) {
  QByteArray got;
  const QDeadlineTimer deadline(timeoutMs);
  while (!got.endsWith(tail) && !deadline.hasExpired()) {
    QTest::qWait(5);
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, n);
  }
  return got;
}

QByteArray PseudoTerminal::readAvailable() {
  QTest::qWait(50);
  QByteArray got;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, n);
  return got;
}

void PseudoTerminal::closeMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

termios PseudoTerminal::slaveSettings() const {
  termios settings{};
  ::tcgetattr(observer_, &settings);
  return settings;
}
