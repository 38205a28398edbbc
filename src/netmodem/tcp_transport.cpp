#include "netmodem/tcp_transport.h"

#include "modem/telnet_engine.h"
#include "netmodem/netmodem_log.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <utility>

TcpTransport::TcpTransport(const CallSetup& setup, Clock& clock, QObject* parent)
    : CallTransport(parent),
      clock_(clock),
      target_(setup.target),
      columns_(setup.columns),
      rows_(setup.rows),
      socket_(new QTcpSocket(this)),
      choiceDue_(clock),
      rules_(setup.target.keepAlive),
      aliveDue_(clock) {
  choiceDue_.setSingleShot(true);
  connect(&choiceDue_, &ClockTimer::timeout, this, &TcpTransport::onChoiceDue);
  aliveDue_.setSingleShot(true);
  connect(&aliveDue_, &ClockTimer::timeout, this, &TcpTransport::onAliveDue);
  qCDebug(lcNetModem) << "dialling" << target_.host << "port" << target_.port;
  // Qt reads no further ahead than this; TCP holds the rest back at the host.
  socket_->setReadBufferSize(kMostReadAhead);
  connect(socket_, &QTcpSocket::connected, this, &TcpTransport::onConnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &TcpTransport::onError);
  connect(socket_, &QTcpSocket::readyRead, this, [this] {
    if (alive_) {
      alive_->heard(clock_.elapsedMs());
      armAlive();
    }
    Q_EMIT readyRead();
  });
  connect(socket_, &QTcpSocket::bytesWritten, this, &TcpTransport::written);
  connect(socket_, &QTcpSocket::disconnected, this, &TcpTransport::onClosed);
  // Qt may tell of a connection made or refused at once, before whoever
  // placed the call has heard of the transport: it is made from the event loop.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!hungUp_) socket_->connectToHost(target_.host, target_.port);
      },
      Qt::QueuedConnection);
}

TcpTransport::~TcpTransport() { hangUp(); }

void TcpTransport::hangUp() {
  hungUp_ = true;
  choiceDue_.stop();
  aliveDue_.stop();
  if (!socket_) return;
  socket_->disconnect(this);
  socket_->abort();
}

void TcpTransport::onConnected() {
  qCDebug(lcNetModem) << "connected to" << target_.host << target_.port;
  connected_ = true;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  applyKeepAlive();
  if (target_.telnet == NetTarget::Telnet::Auto) {
    choice_.emplace(clock_.elapsedMs());
    choiceDue_.startAt(choice_->nextDeadline());
  }
  if (target_.telnet == NetTarget::Telnet::On) startTelnet({});
  Q_EMIT answered();
}

void TcpTransport::applyKeepAlive() {
  if (rules_.off()) return;
  const TcpKeepAlive times = tcpKeepAlive(rules_);
  const int fd = static_cast<int>(socket_->socketDescriptor());
  const int on = 1;
  const bool set =
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &times.idleSeconds, sizeof times.idleSeconds) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &times.intervalSeconds, sizeof times.intervalSeconds) ==
          0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &times.count, sizeof times.count) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &times.userTimeoutMs, sizeof times.userTimeoutMs) == 0;
  if (!set) qCDebug(lcNetModem) << "keep-alive not set on" << target_.host << target_.port << ":" << errno;
}

void TcpTransport::armAlive() { aliveDue_.startAt(alive_ ? alive_->nextDeadline() : std::nullopt); }

void TcpTransport::onAliveDue() {
  if (!alive_ || !telnet_ || hostGone_) return;
  if (alive_->tick(clock_.elapsedMs()) == KeepAlive::Action::Probe) {
    telnet_->sendNop();
    flushTelnet();
  }
  armAlive();
}

// Refused while connecting is the engaged tone; any other failure, a name not
// found above all, is no carrier. Once connected, it is the line dropping: by
// the kernel's own checks when the host's side stopped answering.
void TcpTransport::onError() {
  qCDebug(lcNetModem) << "socket error:" << socket_->error() << socket_->errorString();
  if (connected_) {
    if (socket_->error() == QAbstractSocket::SocketTimeoutError && !rules_.off())
      endedBy_ = CallFailure{CallFailure::Code::LinkTimedOut,
                             QString::number(tcpKeepAlive(rules_).userTimeoutMs / 1000)};
    return onClosed();
  }
  const bool refused = socket_->error() == QAbstractSocket::ConnectionRefusedError;
  Q_EMIT failed(
      {refused ? CallFailure::Code::Refused : CallFailure::Code::NotAnswered, socket_->errorString()});
}

void TcpTransport::onClosed() {
  if (!connected_ || hostGone_) return;
  hostGone_ = true;
  Q_EMIT readyRead();
}

void TcpTransport::onChoiceDue() {
  if (!choice_) return;
  const TelnetChoice::Verdict verdict = choice_->tick(clock_.elapsedMs());
  if (verdict == TelnetChoice::Verdict::Undecided) return choiceDue_.startAt(choice_->nextDeadline());
  data_ += settle(verdict);
  Q_EMIT readyRead();
}

QByteArray TcpTransport::read(qint64 most) {
  if (data_.size() < most && socket_->bytesAvailable() > 0)
    data_ += decode(socket_->read(most - data_.size()));
  // A host that closed before it showed its protocol spoke none: what it sent still reaches the terminal.
  if (hostGone_ && choice_ && socket_->bytesAvailable() == 0) data_ += settle(TelnetChoice::Verdict::Raw);
  const QByteArray taken = data_.left(most);
  data_.remove(0, taken.size());
  return taken;
}

bool TcpTransport::hasMore() const { return readAhead() > 0 || (hostGone_ && choice_); }

qint64 TcpTransport::readAhead() const { return data_.size() + socket_->bytesAvailable(); }

bool TcpTransport::atEnd(std::optional<CallFailure>* why) const {
  if (why) *why = endedBy_;
  return hostGone_ && !hasMore();
}

// Nothing goes while the call's protocol is still being chosen.
qint64 TcpTransport::room() const {
  if (!connected_ || hostGone_ || choice_) return 0;
  return kNetworkShare - socket_->bytesToWrite();
}

void TcpTransport::write(const QByteArray& data) {
  if (!telnet_) {
    socket_->write(data);
    return;
  }
  telnet_->send(data);
  flushTelnet();
}

qint64 TcpTransport::unsent() const { return socket_->bytesToWrite(); }

void TcpTransport::sendBreak() {
  if (!telnet_) return;
  telnet_->sendBreak();
  flushTelnet();
}

void TcpTransport::setWindowSize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  if (!telnet_) return;
  telnet_->setWindowSize(columns, rows);
  flushTelnet();
}

QByteArray TcpTransport::decode(const QByteArray& bytes) {
  if (choice_) return settle(choice_->feed(bytes));
  if (!telnet_) return bytes;
  telnet_->fromPeer(bytes);
  checkTelnetFault();
  flushTelnet();
  return telnet_->takeData();
}

// Once the choice is made, what the host sent meanwhile goes the chosen way;
// what the terminal sent meanwhile may go too, from the event loop.
QByteArray TcpTransport::settle(TelnetChoice::Verdict verdict) {
  if (!choice_ || verdict == TelnetChoice::Verdict::Undecided) return {};
  const QByteArray held = choice_->takeHeld();
  choice_.reset();
  choiceDue_.stop();
  QMetaObject::invokeMethod(this, &TcpTransport::written, Qt::QueuedConnection);
  if (verdict == TelnetChoice::Verdict::Raw) return held;
  startTelnet(held);
  return telnet_->takeData();
}

// The host's first telnet bytes are answered before the modem asks for binary
// mode, so an option it has offered is not asked for twice.
void TcpTransport::startTelnet(const QByteArray& first) {
  telnet_ = std::make_unique<TelnetEngine>(TelnetEngine::Role::Client);
  telnet_->setTerminalType(target_.toldTerminalType().toLatin1());
  telnet_->setWindowSize(columns_, rows_);
  qCDebug(lcNetModem) << "speaking telnet with" << target_.host << target_.port;
  if (!first.isEmpty()) telnet_->fromPeer(first);
  checkTelnetFault();
  telnet_->start();
  flushTelnet();
  alive_.emplace(rules_, KeepAlive::Probes::Unanswered, clock_.elapsedMs());
  armAlive();
}

void TcpTransport::flushTelnet() {
  const QByteArray bytes = telnet_->takeToPeer();
  if (!bytes.isEmpty()) socket_->write(bytes);
}

// The call goes on, as the engine does; the user hears of the first fault of
// a call, so a host that keeps getting it wrong does not bury the window in notices.
void TcpTransport::checkTelnetFault() {
  if (!telnet_->takeNewFault()) return;
  qCDebug(lcNetModem) << "telnet fault from" << target_.host << target_.port << ":" << telnet_->faultDetail();
  if (std::exchange(faultTold_, true)) return;
  Q_EMIT notice({CallFailure::Code::TelnetFault, QString::fromLatin1(telnet_->faultDetail())});
}
