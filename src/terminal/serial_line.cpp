#include "terminal/serial_line.h"

#include "terminal/line_log.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Only for a driver that cannot wait for its modem lines to change.
constexpr int kModemLinePollMs = 100;
// After a read the line is not read again for this long. A port hands over
// a few bytes every millisecond or two at line speed; read that often, the
// wake-ups would cost far more than the bytes. What arrives meanwhile waits
// in the driver's buffer (a few hundred bytes even at 115,200 bit/s) and is
// shown in the next frame: the screen shows a stream a frame every 33 ms, and
// a read each frame costs one wake-up for both.
constexpr int kReadPauseMs = 33;
constexpr qsizetype kReadChunk = 4096;
// What is read ahead of the component taking it; past this the driver keeps
// the rest (and, its buffer full, the far end waits), so nothing grows here.
constexpr qsizetype kMostPending = 256 * 1024;

QSerialPort::Parity toQt(LineParameters::Parity parity) {
  switch (parity) {
    case LineParameters::Parity::None:
      return QSerialPort::NoParity;
    case LineParameters::Parity::Even:
      return QSerialPort::EvenParity;
    case LineParameters::Parity::Odd:
      return QSerialPort::OddParity;
    case LineParameters::Parity::Mark:
      return QSerialPort::MarkParity;
    case LineParameters::Parity::Space:
      return QSerialPort::SpaceParity;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits toQt(LineParameters::StopBits stopBits) {
  switch (stopBits) {
    case LineParameters::StopBits::One:
      return QSerialPort::OneStop;
    // Unix drivers know no 1.5 stop bits; a receiver expecting 1.5 takes 2,
    // the extra half bit being idle line.
    case LineParameters::StopBits::OneAndHalf:
      return QSerialPort::TwoStop;
    case LineParameters::StopBits::Two:
      return QSerialPort::TwoStop;
  }
  return QSerialPort::OneStop;
}

bool mayReadAndWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

CommError missing(const QString& device) {
  return {CommError::PortMissing, QStringLiteral("%1 が見つかりません。").arg(device)};
}

CommError busy(const QString& device) {
  return {CommError::PortUnavailable, QStringLiteral("%1 は他のプログラムが使用中です。").arg(device)};
}

CommError denied(const QString& device) {
  return {CommError::PortUnavailable,
          QStringLiteral("%1 を開く権限がありません。dialout グループに入っているか確かめてください。")
              .arg(device)};
}

CommError cannotOpen(const QString& device, const QString& reason) {
  return {CommError::PortUnavailable, QStringLiteral("%1 を開けません（%2）。").arg(device, reason)};
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

SerialLine::SerialLine(const QString& devicePath, QObject* parent) : Line(parent), devicePath_(devicePath) {
  pollTimer_.setInterval(kModemLinePollMs);
  connect(&pollTimer_, &QTimer::timeout, this, &SerialLine::pollModemLines);
  connect(&lineWatch_, &ModemLineWatch::changed, this, &SerialLine::pollModemLines);
  connect(&lineWatch_, &ModemLineWatch::failed, this, [this](int error) {
    qCDebug(lcLine) << devicePath_ << "cannot wait for its modem lines (" << systemReason(error)
                    << "): polling";
    if (open_) pollTimer_.start();
  });
  // A zero timer, unlike a posted event, hands the bytes on in the next pass
  // of the event loop without waking it through a file of its own: at line
  // speed that is three system calls fewer for every read.
  delivery_.setSingleShot(true);
  delivery_.setInterval(0);
  connect(&delivery_, &QTimer::timeout, this, &SerialLine::deliver);
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialLine::onPortError);
  readPause_.setSingleShot(true);
  readPause_.setInterval(kReadPauseMs);
  readPause_.setTimerType(Qt::PreciseTimer);
  connect(&readPause_, &QTimer::timeout, this, [this] {
    if (readable_) readable_->setEnabled(true);
  });
}

SerialLine::~SerialLine() { close(); }

CommResult SerialLine::open(const LineParameters& parameters) {
  if (open_) return std::nullopt;
  // One device under two names (a symbolic link, /dev/serial/by-id) must still
  // be refused as busy, and the port's lock goes by the name it is opened under.
  const QString canonical = QFileInfo(devicePath_).canonicalFilePath();
  if (canonical.isEmpty()) return missing(devicePath_);
  // The line is read here, not by QSerialPort, so that reads can be spaced
  // out; this end is opened first, before the port is made exclusive.
  readFd_ = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (readFd_ < 0) return readSideError(errno);
  port_.setPortName(canonical);
  port_.clearError();
  if (!port_.open(QIODevice::WriteOnly)) {
    closeReadSide();
    return openError(canonical);
  }
  // QSerialPort switches the receiver on only when it reads itself.
  termios settings{};
  if (::tcgetattr(readFd_, &settings) == 0 && !(settings.c_cflag & CREAD)) {
    settings.c_cflag |= CREAD;
    ::tcsetattr(readFd_, TCSANOW, &settings);
  }
  hasModemLines_ = probeModemLines();
  if (!applyParameters(parameters)) {
    const QString reason = port_.errorString();
    port_.close();
    closeReadSide();
    return CommError{CommError::PortUnavailable,
                     QStringLiteral("%1 にこの通信設定を使えません（%2）。").arg(devicePath_, reason)};
  }
  readable_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
  connect(readable_.get(), &QSocketNotifier::activated, this, &SerialLine::onReadable);
  port_.clearError();
  pending_.clear();
  full_ = false;
  words_.reset();
  linesChanged_ = false;
  lostQueued_ = false;
  open_ = true;
  if (hasModemLines_) {
    lineWatch_.start(readFd_);
  } else {
    cts_ = true;
    dcd_ = false;
  }
  return std::nullopt;
}

CommResult SerialLine::openError(const QString& canonical) const {
  switch (port_.error()) {
    case QSerialPort::DeviceNotFoundError:
      return missing(devicePath_);
    case QSerialPort::PermissionError:
      // Qt reports a held lock and a refused open alike; the file's own
      // permissions tell the two apart.
      return mayReadAndWrite(canonical) ? busy(devicePath_) : denied(devicePath_);
    default:
      return cannotOpen(devicePath_, port_.errorString());
  }
}

CommResult SerialLine::readSideError(int error) const {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return missing(devicePath_);
    // A device another program holds exclusively.
    case EBUSY:
      return busy(devicePath_);
    case EACCES:
    case EPERM:
      return denied(devicePath_);
    default:
      return cannotOpen(devicePath_, systemReason(error));
  }
}

void SerialLine::closeReadSide() {
  lineWatch_.stop();
  readPause_.stop();
  readable_.reset();
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
}

bool SerialLine::applyParameters(const LineParameters& parameters) {
  bool framed = port_.setDataBits(static_cast<QSerialPort::DataBits>(parameters.dataBits));
  framed = port_.setParity(toQt(parameters.parity)) && framed;
  framed = port_.setStopBits(toQt(parameters.stopBits)) && framed;
  const bool paced = port_.setBaudRate(parameters.speed) && port_.setFlowControl(QSerialPort::NoFlowControl);
  // A pseudo-terminal carries bytes, not bits on a wire: it keeps eight data
  // bits and no parity whatever it is asked, and nothing is lost by that.
  return paced && (framed || !hasModemLines_);
}

bool SerialLine::probeModemLines() {
  port_.clearError();
  const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  if (port_.error() != QSerialPort::NoError || !port_.setDataTerminalReady(true)) return false;
  cts_ = pins.testFlag(QSerialPort::ClearToSendSignal);
  dcd_ = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
  return true;
}

CommResult SerialLine::setParameters(const LineParameters& parameters) {
  if (!open_) return std::nullopt;
  port_.clearError();
  if (applyParameters(parameters)) return std::nullopt;
  const QString reason = port_.errorString();
  port_.clearError();
  return CommError{CommError::InvalidProperty,
                   QStringLiteral("%1 にこの通信設定を使えません（%2）。").arg(devicePath_, reason)};
}

void SerialLine::close() {
  pollTimer_.stop();
  open_ = false;
  lostQueued_ = false;
  if (port_.isOpen()) port_.close();
  closeReadSide();
  pending_.clear();
  full_ = false;
  linesChanged_ = false;
  cts_ = false;
  dcd_ = false;
}

void SerialLine::write(const QByteArray& bytes) {
  if (!open_ || bytes.isEmpty()) return;
  port_.write(bytes);
  if (!hasModemLines_) words_.toModem(bytes);
}

qint64 SerialLine::waitingToSend() const {
  if (!open_) return 0;
  int queued = 0;
  if (::ioctl(port_.handle(), TIOCOUTQ, &queued) != 0) queued = 0;
  return port_.bytesToWrite() + queued;
}

QByteArray SerialLine::readAll() {
  if (std::exchange(full_, false)) readAgain();
  return std::exchange(pending_, {});
}

// A transfer reads as fast as the bytes come; the screen once a frame.
void SerialLine::setStreaming(bool on) {
  streaming_ = on;
  if (on && readPause_.isActive()) {
    readPause_.stop();
    readAgain();
  }
}

void SerialLine::readAgain() {
  if (full_ || !readable_) return;
  if (streaming_) {
    readable_->setEnabled(true);
  } else if (!readPause_.isActive()) {
    readPause_.start();
  }
}

void SerialLine::setDtr(bool on) {
  if (open_ && hasModemLines_) port_.setDataTerminalReady(on);
}

void SerialLine::setBreak(bool on) {
  if (open_) port_.setBreakEnabled(on);
}

bool SerialLine::clearToSend() const { return open_ && cts_; }

bool SerialLine::carrierDetect() const { return open_ && dcd_; }

// Everything the driver holds, then a pause before the next read. The device
// said it had something: nothing at all, or an error, means it went away.
void SerialLine::onReadable() {
  readable_->setEnabled(false);
  const qsizetype before = pending_.size();
  for (;;) {
    pending_.resize(pending_.size() + kReadChunk);
    const ssize_t n = ::read(readFd_, pending_.data() + pending_.size() - kReadChunk, kReadChunk);
    const int error = errno;
    pending_.resize(pending_.size() - kReadChunk + std::max<ssize_t>(n, 0));
    if (n == kReadChunk || (n < 0 && error == EINTR)) continue;
    if (n > 0 || (n < 0 && error == EAGAIN)) break;
    if (pending_.size() > before) break;
    markLost(n == 0 ? QStringLiteral("end of file") : systemReason(error));
    return;
  }
  if (!hasModemLines_ && pending_.size() > before && words_.fromModem(pending_.sliced(before))) {
    dcd_ = words_.carrier();
    linesChanged_ = true;
  }
  queueDelivery();
  full_ = pending_.size() >= kMostPending;
  readAgain();
}

void SerialLine::queueDelivery() {
  if (!delivery_.isActive()) delivery_.start();
}

// Bytes, then changed modem lines, then the loss of the device: bytes that
// came just before the device went away are still handed on.
void SerialLine::deliver() {
  const QPointer<SerialLine> alive(this);
  if (!pending_.isEmpty()) {
    Q_EMIT readyRead();
    if (!alive) return;
  }
  if (std::exchange(linesChanged_, false) && open_) {
    Q_EMIT modemLinesChanged();
    if (!alive) return;
  }
  if (lostQueued_) reportLost();
}

void SerialLine::pollModemLines() {
  const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  if (port_.error() != QSerialPort::NoError) {
    port_.clearError();
    return;
  }
  const bool cts = pins.testFlag(QSerialPort::ClearToSendSignal);
  const bool dcd = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
  if (cts == cts_ && dcd == dcd_) return;
  cts_ = cts;
  dcd_ = dcd;
  linesChanged_ = true;
  queueDelivery();
}

void SerialLine::onPortError(QSerialPort::SerialPortError error) {
  // A device pulled out answers every read with an error or with nothing at
  // all (a pseudo-terminal whose other side closed); either way it is gone.
  if (!open_ || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
                 error != QSerialPort::WriteError)) {
    return;
  }
  markLost(port_.errorString());
}

void SerialLine::markLost(const QString& reason) {
  open_ = false;
  lineWatch_.stop();
  pollTimer_.stop();
  readPause_.stop();
  if (readable_) readable_->setEnabled(false);
  lostQueued_ = true;
  lostReason_ = QStringLiteral("%1 との接続が切れました（%2）。").arg(devicePath_, reason);
  queueDelivery();
}

void SerialLine::reportLost() {
  lostQueued_ = false;
  port_.close();
  closeReadSide();
  cts_ = false;
  dcd_ = false;
  Q_EMIT lost(lostReason_);
}
