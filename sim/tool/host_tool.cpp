#include "sim/tool/host_tool.h"

#include "core/clock.h"
#include "modem/telnet_engine.h"
#include "sim/bplus/bplus_host.h"
#include "sim/lrzsz_host.h"
#include "sim/sim_modem_session.h"
#include "sim/tool/fd_channel.h"
#include "sim/tool/pty_port.h"
#include "sim/tool/tcp_listener.h"
#include "sim/tool/upload_folder.h"

#include <QSocketNotifier>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr qsizetype kLongestKnob = 1024;
// A pseudo-terminal tells no one when its settings change, so they are
// looked at this often (real milliseconds): a dialer's drop of DTR lasts
// tenths of a second, and the modem counts S25 from when it sees the drop.
constexpr int kDtrWatchMs = 20;

}  // namespace

HostTool::HostTool(const HostToolOptions& options, Clock& clock, QObject* parent)
    : QObject(parent),
      options_(options),
      clock_(clock),
      powered_(!options.modemOff),
      silent_(options.hostSilent) {
  bplus_ = std::make_shared<BPlusHostSetup>();
  dropTimer_.setSingleShot(true);
  connect(&dropTimer_, &ClockTimer::timeout, this, [this] {
    if (session_) session_->dropCarrier();
  });
  bplus_->keepUpload = [this](const QByteArray& name, const QByteArray& data) {
    return keepUpload(name, data);
  };
  connect(&dtrWatch_, &QTimer::timeout, this, &HostTool::watchDtr);
}

HostTool::~HostTool() = default;

QString HostTool::start(QString* error) {
  if (options_.transport == HostToolOptions::Transport::Pty) {
    pty_ = std::make_unique<PtyPort>();
    if (!pty_->isValid()) {
      *error = QStringLiteral("no pseudo-terminal could be made");
      return {};
    }
    beginSession(pty_->takeMaster());
    dtrWatch_.start(kDtrWatchMs);
    return pty_->slavePath();
  }
  if (options_.transport == HostToolOptions::Transport::Stdio) {
    // Under an SSH server the caller's pseudo-terminal would echo, gather
    // lines and turn line ends about; the service wants the bytes as typed,
    // and B Plus needs every byte as it is.
    termios raw{};
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &raw) == 0) {
      ::cfmakeraw(&raw);
      if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        *error = QStringLiteral("the terminal on standard input could not be made raw");
        return {};
      }
    }
    beginSession(STDIN_FILENO, STDOUT_FILENO);
    return QStringLiteral("stdio");
  }
  listener_ = new TcpListener(this);
  if (!listener_->listen(options_.port, error)) return {};
  connect(listener_, &TcpListener::accepted, this, &HostTool::onAccepted);
  return QStringLiteral("127.0.0.1:%1").arg(listener_->port());
}

void HostTool::onAccepted(int fd) {
  if (channel_) {
    ::close(fd);
    return;
  }
  beginSession(fd);
}

void HostTool::beginSession(int fd, int writeFd) {
  const bool pty = options_.transport == HostToolOptions::Transport::Pty;
  channel_ = new FdChannel(fd, writeFd < 0 ? fd : writeFd, this);
  session_ = new SimModemSession(clock_, this);
  session_->setModemPowered(powered_);
  session_->setHostSilent(silent_);
  session_->setProtocols(lrzszHostProtocols(bplusHostProtocols(bplus_)));
  if (!pty && options_.telnet) telnet_ = std::make_unique<TelnetEngine>(TelnetEngine::Role::Server);
  connect(session_, &SimModemSession::toDte, this, &HostTool::toCaller);
  connect(session_, &SimModemSession::callStarted, this, &HostTool::onCallStarted);
  connect(session_, &SimModemSession::lineDropped, channel_, &FdChannel::closeWhenWritten);
  connect(channel_, &FdChannel::received, session_, [this, pty](const QByteArray& bytes) {
    // The program may change the device's speed at any time; "CONNECT" tells the current one.
    if (pty && pty_->speed() > 0) session_->setDteSpeed(pty_->speed());
    fromCaller(bytes);
  });
  connect(channel_, &FdChannel::closed, this, &HostTool::endSession);
  if (listener_) listener_->setAccepting(false);
  if (telnet_) {
    telnet_->start();
    channel_->write(telnet_->takeToPeer());
  }
  if (!pty && !options_.modem) session_->startWithoutModem(options_.access);
}

void HostTool::toCaller(QByteArray bytes) {
  if (!channel_) return;
  if (telnet_) {
    telnet_->send(bytes);
    bytes = telnet_->takeToPeer();
  }
  channel_->write(bytes);
}

// A telnet caller's break key reaches the host as a break on the line.
void HostTool::fromCaller(QByteArray bytes) {
  if (telnet_) {
    telnet_->fromPeer(bytes);
    channel_->write(telnet_->takeToPeer());
    if (telnet_->takeBreak()) {
      session_->setBreak(true);
      session_->setBreak(false);
    }
    bytes = telnet_->takeData();
  }
  if (!bytes.isEmpty()) session_->fromDte(bytes);
}

void HostTool::endSession() {
  dropTimer_.stop();
  if (session_) session_->deleteLater();
  if (channel_) channel_->deleteLater();
  session_ = nullptr;
  channel_ = nullptr;
  telnet_.reset();
  if (listener_) {
    listener_->setAccepting(true);
  } else {
    Q_EMIT finished();
  }
}

void HostTool::onCallStarted() {
  if (options_.floodBytes > 0) session_->flood(options_.floodBytes);
  if (options_.dropAfterMs) dropTimer_.start(*options_.dropAfterMs);
}

// A program drops DTR on a terminal device by setting its speed to 0, and
// that is all a pseudo-terminal carries of the modem lines.
void HostTool::watchDtr() {
  const bool on = pty_->dataTerminalReady();
  if (on == dtr_ || !session_) return;
  dtr_ = on;
  session_->setDtr(on);
}

bool HostTool::keepUpload(const QByteArray& name, const QByteArray& data) {
  if (options_.uploadDir.isEmpty()) return true;
  QString error;
  const std::optional<QString> path = UploadFolder(options_.uploadDir).keep(name, data, &error);
  if (!path) {
    std::fprintf(stderr, "quorrin-hostsim: upload not kept: %s\n", error.toUtf8().constData());
    return false;
  }
  std::fprintf(stderr, "quorrin-hostsim: upload kept as %s\n", path->toUtf8().constData());
  return true;
}

bool HostTool::knob(const QByteArray& line) {
  const QList<QByteArray> words = line.simplified().toLower().split(' ');
  const QByteArray name = words.value(0);
  const QByteArray value = words.value(1);
  if (name == "drop" && words.size() == 1) {
    if (session_) session_->dropCarrier();
    return true;
  }
  if (name == "flood" && words.size() == 2) {
    bool ok = false;
    const double megabytes = value.toDouble(&ok);
    if (!ok || megabytes <= 0) return false;
    if (session_) session_->flood(static_cast<qint64>(megabytes * 1024 * 1024));
    return true;
  }
  if (words.size() != 2 || (value != "on" && value != "off")) return false;
  const bool on = value == "on";
  if (name == "silent") {
    silent_ = on;
    if (session_) session_->setHostSilent(on);
    return true;
  }
  if (name == "power") {
    powered_ = on;
    if (session_) session_->setModemPowered(on);
    return true;
  }
  return false;
}

void HostTool::readKnobsFrom(int fd) {
  knobFd_ = fd;
  knobNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(knobNotifier_.get(), &QSocketNotifier::activated, this, &HostTool::onKnobInput);
}

void HostTool::onKnobInput() {
  char buffer[256];
  const ssize_t n = ::read(knobFd_, buffer, sizeof buffer);
  if (n <= 0) {
    // No more knobs (standard input closed); the tool goes on serving.
    knobNotifier_->setEnabled(false);
    return;
  }
  knobText_.append(buffer, static_cast<qsizetype>(n));
  if (knobText_.size() > kLongestKnob && !knobText_.contains('\n')) knobText_.clear();
  qsizetype end = 0;
  while ((end = knobText_.indexOf('\n')) >= 0) {
    const QByteArray line = knobText_.left(end).trimmed();
    knobText_.remove(0, end + 1);
    if (!line.isEmpty() && !knob(line)) {
      std::fprintf(stderr, "quorrin-hostsim: unknown knob \"%s\"\n", line.constData());
    }
  }
}
