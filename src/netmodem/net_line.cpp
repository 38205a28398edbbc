#include "netmodem/net_line.h"

#include "core/clock.h"
#include "core/deadline.h"
#include "modem/telnet_engine.h"
#include "netmodem/netmodem_log.h"
#include "netmodem/ssh_session.h"

#include <QDir>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Bytes that may go out at once after a pause: a twentieth of a second's worth.
constexpr double kBurstSeconds = 0.05;
constexpr qint64 kPacerStepMs = 10;
// The terminal's data is handed to the network only while it holds less than
// this for the host: more would only wait there, out of the pacer's reach.
constexpr qint64 kNetworkShare = 16 * 1024;

}  // namespace

NetLine::NetLine(Clock& clock, QString phoneBookPath, SshQuestions* questions, QObject* parent)
    : QueuedLine(parent),
      clock_(clock),
      phoneBookPath_(std::move(phoneBookPath)),
      modem_([this](const QByteArray& dialString) { return plan(dialString); }),
      modemTimer_(clock),
      pacer_(clock),
      questions_(questions),
      sshFolder_(QDir::home().filePath(QStringLiteral(".ssh"))) {
  connect(&modemTimer_, &ClockTimer::timeout, this, &NetLine::onTimer);
  pacer_.setSingleShot(true);
  connect(&pacer_, &ClockTimer::timeout, this, &NetLine::sendPaced);
}

NetLine::~NetLine() {
  ssh_.reset();
  endCall();
}

QString NetLine::deviceName() const { return QStringLiteral("network-modem"); }

CommResult NetLine::open(const LineParameters& parameters) {
  const CommResult refused = QueuedLine::open(parameters);
  lastCts_ = clearToSend();
  lastDcd_ = carrierDetect();
  return refused;
}

CommResult NetLine::setParameters(const LineParameters& parameters) {
  bytesPerSecond_ = std::max(1, parameters.speed / bitsPerCharacter(parameters));
  modem_.setDteSpeed(parameters.speed);
  return std::nullopt;
}

void NetLine::write(const QByteArray& bytes) {
  if (!isOpen()) return;
  run([&bytes](HayesModem& m, qint64 now, ModemOutput& out) { m.feed(bytes, now, out); });
}

// Taking what waits makes room for what the socket still holds.
QByteArray NetLine::readAll() {
  if (socket_ && (socket_->bytesAvailable() > 0 || hostGone_)) pullLater();
  QByteArray taken = QueuedLine::readAll();
  grantSsh();
  return taken;
}

qint64 NetLine::waitingToSend() const {
  return outgoing_.size() + (socket_ ? socket_->bytesToWrite() : 0) + (ssh_ ? ssh_->unsent() : 0);
}

void NetLine::setDtr(bool on) {
  run([on](HayesModem& m, qint64 now, ModemOutput&) { m.setDtr(on, now); });
}

void NetLine::setBreak(bool on) {
  const bool starts = on && !break_;
  break_ = on;
  if (starts && ssh_ && connected_ && modem_.onLine()) ssh_->sendBreak();
  if (starts && telnet_ && modem_.onLine()) {
    telnet_->sendBreak();
    flushTelnet();
  }
}

void NetLine::setWindowSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  if (ssh_) ssh_->resize(columns, rows);
  if (!telnet_) return;
  telnet_->setWindowSize(columns, rows);
  flushTelnet();
}

// The modem asks where a dial string leads; the phone book is read afresh at each dial.
DialPlan NetLine::plan(const QByteArray& dialString) {
  const DialTarget dialled = parseDialString(dialString);
  target_ = dialled.host;
  if (!target_ && !dialled.number.isEmpty()) {
    QString problem;
    target_ = PhoneBook::read(phoneBookPath_, &problem).find(dialled.number);
    if (!problem.isEmpty()) {
      qCDebug(lcNetModem) << "phone book:" << problem;
      tell(problem);
    }
  }
  DialPlan plan;
  plan.digits = static_cast<int>(dialled.number.size());
  plan.outcome = target_ ? DialPlan::Outcome::Placed : DialPlan::Outcome::NoCarrier;
  return plan;
}

// One step of the modem at the clock's time, then what it produced, its next
// deadline and the modem lines. Receivers of the signals may do anything, so
// nothing is touched after them.
template <typename Step>
void NetLine::run(Step step) {
  ModemOutput out;
  const qint64 now = clock_.elapsedMs();
  step(modem_, now, out);
  apply(out);
  modemTimer_.startAt(earliest({modem_.nextDeadline(), choice_ ? choice_->nextDeadline() : std::nullopt}));
  if (isOpen() && (clearToSend() != lastCts_ || carrierDetect() != lastDcd_)) {
    lastCts_ = clearToSend();
    lastDcd_ = carrierDetect();
    Q_EMIT modemLinesChanged();
  }
}

void NetLine::apply(const ModemOutput& out) {
  if (out.callEnded) endCall();
  if (out.placeCall) placeCall();
  if (!out.toRemote.isEmpty()) queueOut(out.toRemote);
  queueForTerminal(out.toDte);
}

void NetLine::onTimer() {
  if (choice_) settle(choice_->tick(clock_.elapsedMs()));
  run([](HayesModem& m, qint64 now, ModemOutput& out) { m.tick(now, out); });
}

// Told from the event loop: the modem may be in the middle of a step.
void NetLine::tell(const QString& message) {
  QMetaObject::invokeMethod(
      this, [this, message] { Q_EMIT notice(message); }, Qt::QueuedConnection);
}

// --- the call ---

void NetLine::placeCall() {
  if (!target_) return;
  if (target_->ssh) return placeSshCall();
  qCDebug(lcNetModem) << "dialling" << target_->host << "port" << target_->port;
  socket_ = new QTcpSocket(this);
  // Qt reads no further ahead than this; TCP holds the rest back at the host.
  socket_->setReadBufferSize(kMostWaitingForTerminal);
  connect(socket_, &QTcpSocket::connected, this, &NetLine::onConnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &NetLine::onSocketError);
  connect(socket_, &QTcpSocket::readyRead, this, &NetLine::onReadable);
  connect(socket_, &QTcpSocket::bytesWritten, this, &NetLine::sendPaced);
  connect(socket_, &QTcpSocket::disconnected, this, &NetLine::onClosed);
  socket_->connectToHost(target_->host, target_->port);
}

void NetLine::endCall() {
  pacer_.stop();
  outgoing_.clear();
  telnet_.reset();
  choice_.reset();
  hostGone_ = false;
  givingUp_ = false;
  faultTold_ = false;
  connected_ = false;
  sshGranted_ = 0;
  if (ssh_) {
    // The link may be in the middle of telling of the end; what it still
    // has on its way is not for this call.
    ssh_->disconnect(this);
    ssh_->hangUp();
    ssh_.release()->deleteLater();
  }
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
}

void NetLine::onConnected() {
  qCDebug(lcNetModem) << "connected to" << target_->host << target_->port;
  connected_ = true;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  credit_ = std::max(1.0, bytesPerSecond_ * kBurstSeconds);
  creditAt_ = clock_.elapsedMs();
  if (target_->telnet == NetTarget::Telnet::Auto) choice_.emplace(creditAt_);
  if (target_->telnet == NetTarget::Telnet::On) startTelnet({});
  run([](HayesModem& m, qint64 now, ModemOutput& out) {
    m.callOutcome(DialPlan::Outcome::Answer, now, out);
  });
}

void NetLine::placeSshCall() {
  const SshSettings settings{.host = target_->host,
                             .port = target_->port,
                             .user = target_->user,
                             .terminalType = target_->toldTerminalType(),
                             .columns = columns_,
                             .rows = rows_,
                             .sshFolder = sshFolder_};
  ssh_ = std::make_unique<SshLink>(settings, questions_);
  connect(ssh_.get(), &SshLink::opened, this, [this] {
    connected_ = true;
    credit_ = std::max(1.0, bytesPerSecond_ * kBurstSeconds);
    creditAt_ = clock_.elapsedMs();
    grantSsh();
    run([](HayesModem& m, qint64 now, ModemOutput& out) {
      m.callOutcome(DialPlan::Outcome::Answer, now, out);
    });
  });
  connect(ssh_.get(), &SshLink::failed, this, &NetLine::onSshFailed);
  connect(ssh_.get(), &SshLink::received, this, [this](const QByteArray& bytes) {
    sshGranted_ -= bytes.size();
    toTerminal(bytes);
    checkBacklog();
  });
  connect(ssh_.get(), &SshLink::hostClosed, this, &NetLine::dropCarrier);
  connect(ssh_.get(), &SshLink::notice, this, &NetLine::notice);
  connect(ssh_.get(), &SshLink::written, this, &NetLine::sendPaced);
  connect(ssh_.get(), &SshLink::asking, this, [this](bool asking) {
    run([asking](HayesModem& m, qint64 now, ModemOutput&) { m.holdCarrierWait(asking, now); });
  });
}

// Before the shell opened, refused is the engaged tone and anything else no
// carrier; during the call it is the line dropping. The user hears why.
void NetLine::onSshFailed(bool busy, const QString& reason) {
  if (!reason.isEmpty()) Q_EMIT notice(reason);
  if (connected_) return dropCarrier();
  endCall();
  const DialPlan::Outcome outcome = busy ? DialPlan::Outcome::Busy : DialPlan::Outcome::NoCarrier;
  run([outcome](HayesModem& m, qint64 now, ModemOutput& out) { m.callOutcome(outcome, now, out); });
}

// The session reads no further ahead of the terminal than the TCP path does:
// what is granted and not yet received counts as waiting.
void NetLine::grantSsh() {
  if (!ssh_ || !connected_) return;
  const qint64 more = kMostWaitingForTerminal - waitingForTerminal() - sshGranted_;
  if (more <= 0) return;
  sshGranted_ += more;
  ssh_->grant(more);
}

// Refused while connecting is the engaged tone; any other failure, a name not
// found above all, is no carrier. Once connected, it is the line dropping.
void NetLine::onSocketError() {
  qCDebug(lcNetModem) << "socket error:" << socket_->errorString();
  if (connected_) return onClosed();
  const DialPlan::Outcome outcome = socket_->error() == QAbstractSocket::ConnectionRefusedError
                                        ? DialPlan::Outcome::Busy
                                        : DialPlan::Outcome::NoCarrier;
  endCall();
  run([outcome](HayesModem& m, qint64 now, ModemOutput& out) { m.callOutcome(outcome, now, out); });
}

// No more than the terminal has room for: the rest waits in the socket, and
// what the socket cannot hold waits at the host.
void NetLine::onReadable() {
  if (!socket_ || givingUp_) return;
  const qint64 room = kMostWaitingForTerminal - waitingForTerminal();
  if (room > 0 && socket_->bytesAvailable() > 0) {
    const QByteArray bytes = socket_->read(room);
    if (choice_) {
      settle(choice_->feed(bytes));
    } else {
      toTerminal(unwrap(bytes));
    }
    checkBacklog();
  }
  if (hostGone_ && socket_ && socket_->bytesAvailable() == 0) dropCarrier();
}

void NetLine::pullLater() {
  if (std::exchange(pullQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pullQueued_ = false;
        onReadable();
      },
      Qt::QueuedConnection);
}

void NetLine::onClosed() {
  if (!socket_ || !connected_ || hostGone_) return;
  hostGone_ = true;
  onReadable();
}

void NetLine::dropCarrier() {
  qCDebug(lcNetModem) << "the host closed the call";
  if (choice_) settle(TelnetChoice::Verdict::Raw);
  endCall();
  run([](HayesModem& m, qint64, ModemOutput& out) { m.carrierLost(out); });
}

// Once the choice is made, what the host sent meanwhile goes the chosen way,
// and so does what the terminal sent.
void NetLine::settle(TelnetChoice::Verdict verdict) {
  if (!choice_ || verdict == TelnetChoice::Verdict::Undecided) return;
  const QByteArray held = choice_->takeHeld();
  choice_.reset();
  if (verdict == TelnetChoice::Verdict::Telnet) {
    startTelnet(held);
    toTerminal(telnet_->takeData());
  } else {
    toTerminal(held);
  }
  sendPaced();
}

QByteArray NetLine::unwrap(const QByteArray& bytes) {
  if (!telnet_) return bytes;
  telnet_->fromPeer(bytes);
  checkTelnetFault();
  flushTelnet();
  return telnet_->takeData();
}

// The call goes on, as the engine does; the user hears of the first fault of
// a call, so a host that keeps getting it wrong does not bury the window in notices.
void NetLine::checkTelnetFault() {
  if (!telnet_ || !telnet_->takeNewFault()) return;
  qCDebug(lcNetModem) << "telnet fault from" << target_->host << target_->port << ":"
                      << telnet_->faultDetail();
  if (std::exchange(faultTold_, true)) return;
  tell(QStringLiteral("%1 (ポート %2) から telnet の決まりに合わないデータが届きました（%3）。"
                      "表示が乱れることがあります。")
           .arg(target_->host)
           .arg(target_->port)
           .arg(QString::fromLatin1(telnet_->faultDetail())));
}

void NetLine::toTerminal(const QByteArray& data) {
  if (!data.isEmpty()) run([&data](HayesModem& m, qint64, ModemOutput& out) { m.fromRemote(data, out); });
}

// The host's first telnet bytes are answered before the modem asks for binary
// mode, so an option it has offered is not asked for twice.
void NetLine::startTelnet(const QByteArray& first) {
  telnet_ = std::make_unique<TelnetEngine>(TelnetEngine::Role::Client);
  telnet_->setTerminalType(target_->toldTerminalType().toLatin1());
  telnet_->setWindowSize(columns_, rows_);
  qCDebug(lcNetModem) << "speaking telnet with" << target_->host << target_->port;
  if (!first.isEmpty()) telnet_->fromPeer(first);
  checkTelnetFault();
  telnet_->start();
  flushTelnet();
}

// --- sending ---

void NetLine::queueOut(const QByteArray& bytes) {
  if (!connected_) return;
  outgoing_ += bytes;
  if (!pacer_.isActive()) sendPaced();
  checkBacklog();
}

// At most the port's speed: a credit of bytes grows with the time and is
// spent on what waits; after a pause only a short burst goes at once. Nothing
// goes while the call's protocol is still being chosen, nor while the network
// holds its share for a host that is slow to take it (its taking resumes this).
void NetLine::sendPaced() {
  if (!connected_ || (!socket_ && !ssh_) || outgoing_.isEmpty() || choice_) return;
  const qint64 share = kNetworkShare - (socket_ ? socket_->bytesToWrite() : ssh_->unsent());
  if (share <= 0) return;
  if (target_->fast) {
    toSocket(outgoing_.left(share));
    outgoing_.remove(0, std::min<qsizetype>(share, outgoing_.size()));
    return;
  }
  const qint64 now = clock_.elapsedMs();
  credit_ = std::min(std::max(1.0, bytesPerSecond_ * kBurstSeconds),
                     credit_ + static_cast<double>(now - creditAt_) * bytesPerSecond_ / 1000.0);
  creditAt_ = now;
  const qsizetype n = std::min(
      {outgoing_.size(), static_cast<qsizetype>(std::floor(credit_)), static_cast<qsizetype>(share)});
  if (n > 0) {
    credit_ -= static_cast<double>(n);
    toSocket(outgoing_.left(n));
    outgoing_.remove(0, n);
  }
  if (!outgoing_.isEmpty()) pacer_.start(kPacerStepMs);
}

void NetLine::toSocket(const QByteArray& data) {
  if (ssh_) return ssh_->send(data);
  if (!socket_) return;
  if (!telnet_) {
    socket_->write(data);
    return;
  }
  telnet_->send(data);
  flushTelnet();
}

void NetLine::flushTelnet() {
  if (!telnet_ || !socket_) return;
  const QByteArray bytes = telnet_->takeToPeer();
  if (!bytes.isEmpty()) socket_->write(bytes);
}

// A host that takes nothing while it keeps the modem answering (a telnet host
// flapping its options, a host asking for the cursor's place without end)
// would fill the memory. The call ends from the event loop, where nothing of
// the modem or the socket is in use.
void NetLine::checkBacklog() {
  if (givingUp_ || waitingToSend() <= kMostWaitingToSend) return;
  givingUp_ = true;
  QMetaObject::invokeMethod(this, &NetLine::giveUp, Qt::QueuedConnection);
}

void NetLine::giveUp() {
  if (!givingUp_ || (!socket_ && !ssh_)) return;
  qCDebug(lcNetModem) << "the host takes nothing; the call ends with" << waitingToSend() << "bytes waiting";
  endCall();
  Q_EMIT notice(QStringLiteral("%1 (ポート %2) がこちらから送るデータを受け取らないため、回線を切りました"
                               "（受け取られずに待つデータが %3 KB を超えました）。")
                    .arg(target_->host)
                    .arg(target_->port)
                    .arg(kMostWaitingToSend / 1024));
  run([](HayesModem& m, qint64, ModemOutput& out) { m.carrierLost(out); });
}
