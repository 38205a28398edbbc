#include "netmodem/net_line.h"

#include "modem/telnet_engine.h"
#include "platform/clock.h"

#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Bytes that may go out at once after a pause: a twentieth of a second's worth.
constexpr double kBurstSeconds = 0.05;
constexpr qint64 kPacerStepMs = 10;

bool startsNegotiation(char c) {
  const auto command = static_cast<unsigned char>(c);
  return command >= 250 && command <= 254;  // SB, WILL, WONT, DO, DONT
}

}  // namespace

NetLine::NetLine(Clock& clock, QString phoneBookPath, QObject* parent)
    : Line(parent),
      clock_(clock),
      phoneBookPath_(std::move(phoneBookPath)),
      modem_([this](const QByteArray& dialString) { return plan(dialString); }),
      modemTimer_(clock),
      pacer_(clock) {
  connect(&modemTimer_, &ClockTimer::timeout, this,
          [this] { run([](HayesModem& m, qint64 now, ModemOutput& out) { m.tick(now, out); }); });
  pacer_.setSingleShot(true);
  connect(&pacer_, &ClockTimer::timeout, this, &NetLine::sendPaced);
}

NetLine::~NetLine() { endCall(); }

QString NetLine::deviceName() const { return QStringLiteral("network-modem"); }

CommResult NetLine::open(const LineParameters& parameters) {
  open_ = true;
  setParameters(parameters);
  setDtr(true);
  lastCts_ = clearToSend();
  lastDcd_ = carrierDetect();
  return std::nullopt;
}

CommResult NetLine::setParameters(const LineParameters& parameters) {
  bytesPerSecond_ = std::max(1, parameters.speed / bitsPerCharacter(parameters));
  modem_.setDteSpeed(parameters.speed);
  return std::nullopt;
}

void NetLine::close() {
  if (!open_) return;
  setBreak(false);
  setDtr(false);
  open_ = false;
  pending_.clear();
}

void NetLine::write(const QByteArray& bytes) {
  if (!open_) return;
  run([&bytes](HayesModem& m, qint64 now, ModemOutput& out) { m.feed(bytes, now, out); });
}

QByteArray NetLine::readAll() { return std::exchange(pending_, {}); }

void NetLine::setDtr(bool on) {
  dtr_ = on;
  run([on](HayesModem& m, qint64 now, ModemOutput&) { m.setDtr(on, now); });
}

void NetLine::setBreak(bool on) {
  const bool starts = on && !break_;
  break_ = on;
  if (starts && telnet_ && modem_.onLine()) {
    telnet_->sendBreak();
    flushTelnet();
  }
}

void NetLine::setWindowSize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  if (!telnet_) return;
  telnet_->setWindowSize(columns, rows);
  flushTelnet();
}

// The modem asks where a dial string leads; the phone book is read afresh at each dial.
DialPlan NetLine::plan(const QByteArray& dialString) {
  const DialTarget dialled = parseDialString(dialString);
  target_ = dialled.host;
  if (!target_ && !dialled.number.isEmpty()) target_ = PhoneBook::read(phoneBookPath_).find(dialled.number);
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
  modemTimer_.startAt(modem_.nextDeadline());
  if (open_ && (clearToSend() != lastCts_ || carrierDetect() != lastDcd_)) {
    lastCts_ = clearToSend();
    lastDcd_ = carrierDetect();
    Q_EMIT modemLinesChanged();
  }
}

void NetLine::apply(const ModemOutput& out) {
  if (out.callEnded) endCall();
  if (out.placeCall) placeCall();
  if (!out.toRemote.isEmpty()) queueOut(out.toRemote);
  if (open_ && !out.toDte.isEmpty()) {
    pending_ += out.toDte;
    if (!deliveryQueued_) {
      deliveryQueued_ = true;
      QMetaObject::invokeMethod(this, &NetLine::deliver, Qt::QueuedConnection);
    }
  }
}

void NetLine::deliver() {
  deliveryQueued_ = false;
  if (!pending_.isEmpty()) Q_EMIT readyRead();
}

// --- the call ---

void NetLine::placeCall() {
  if (!target_) return;
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, &NetLine::onConnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, &NetLine::onSocketError);
  connect(socket_, &QTcpSocket::readyRead, this, &NetLine::onReadable);
  connect(socket_, &QTcpSocket::disconnected, this, &NetLine::onClosed);
  socket_->connectToHost(target_->host, target_->port);
}

void NetLine::endCall() {
  pacer_.stop();
  outgoing_.clear();
  telnet_.reset();
  sniffing_ = false;
  connected_ = false;
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
}

void NetLine::onConnected() {
  connected_ = true;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  credit_ = std::max(1.0, bytesPerSecond_ * kBurstSeconds);
  creditAt_ = clock_.elapsedMs();
  sniffing_ = target_->telnet == NetTarget::Telnet::Auto;
  if (target_->telnet == NetTarget::Telnet::On) startTelnet({});
  run([](HayesModem& m, qint64 now, ModemOutput& out) {
    m.callOutcome(DialPlan::Outcome::Answer, now, out);
  });
}

// Refused while connecting is the engaged tone; any other failure, a name not
// found above all, is no carrier. Once connected, it is the line dropping.
void NetLine::onSocketError() {
  if (connected_) return onClosed();
  const DialPlan::Outcome outcome = socket_->error() == QAbstractSocket::ConnectionRefusedError
                                        ? DialPlan::Outcome::Busy
                                        : DialPlan::Outcome::NoCarrier;
  endCall();
  run([outcome](HayesModem& m, qint64 now, ModemOutput& out) { m.callOutcome(outcome, now, out); });
}

void NetLine::onReadable() {
  if (!socket_) return;
  const QByteArray data = unwrap(socket_->readAll());
  flushTelnet();
  if (!data.isEmpty()) run([&data](HayesModem& m, qint64, ModemOutput& out) { m.fromRemote(data, out); });
}

void NetLine::onClosed() {
  if (!socket_ || !connected_) return;
  onReadable();
  endCall();
  run([](HayesModem& m, qint64, ModemOutput& out) { m.carrierLost(out); });
}

// The data in what the host sent. A host that has not spoken telnet yet is
// taken for a raw service, until it starts a negotiation (IAC and a command).
QByteArray NetLine::unwrap(const QByteArray& bytes) {
  if (telnet_) {
    telnet_->fromPeer(bytes);
    return telnet_->takeData();
  }
  if (!sniffing_) return bytes;
  for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes.at(i) != '\xFF') continue;
    if (!startsNegotiation(bytes.at(i + 1))) {
      ++i;
      continue;
    }
    startTelnet(bytes.mid(i));
    return bytes.left(i) + telnet_->takeData();
  }
  return bytes;
}

// The host's first telnet bytes are answered before the modem asks for binary
// mode, so an option it has offered is not asked for twice.
void NetLine::startTelnet(const QByteArray& first) {
  sniffing_ = false;
  telnet_ = std::make_unique<TelnetEngine>(TelnetEngine::Role::Client);
  telnet_->setWindowSize(columns_, rows_);
  if (!first.isEmpty()) telnet_->fromPeer(first);
  telnet_->start();
  flushTelnet();
}

// --- sending ---

void NetLine::queueOut(const QByteArray& bytes) {
  if (!connected_) return;
  outgoing_ += bytes;
  if (!pacer_.isActive()) sendPaced();
}

// At most the port's speed: a credit of bytes grows with the time and is
// spent on what waits; after a pause only a short burst goes at once.
void NetLine::sendPaced() {
  if (!connected_ || outgoing_.isEmpty()) return;
  if (target_->fast) return toSocket(std::exchange(outgoing_, {}));
  const qint64 now = clock_.elapsedMs();
  credit_ = std::min(std::max(1.0, bytesPerSecond_ * kBurstSeconds),
                     credit_ + static_cast<double>(now - creditAt_) * bytesPerSecond_ / 1000.0);
  creditAt_ = now;
  const qsizetype n = std::min(outgoing_.size(), static_cast<qsizetype>(std::floor(credit_)));
  if (n > 0) {
    credit_ -= static_cast<double>(n);
    toSocket(outgoing_.left(n));
    outgoing_.remove(0, n);
  }
  if (!outgoing_.isEmpty()) pacer_.start(kPacerStepMs);
}

void NetLine::toSocket(const QByteArray& data) {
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
