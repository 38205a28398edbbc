#include "netmodem/net_line.h"

#include "core/deadline.h"
#include "netmodem/call_failure_text.h"
#include "netmodem/call_transport.h"
#include "netmodem/netmodem_log.h"

#include <QDir>

#include <utility>

NetLine::NetLine(Clock& clock, QString phoneBookPath, SshQuestions* questions, QObject* parent)
    : QueuedLine(parent),
      clock_(clock),
      phoneBookPath_(std::move(phoneBookPath)),
      modem_([this](const QByteArray& dialString) { return plan(dialString); }),
      timer_(clock),
      questions_(questions),
      sshFolder_(QDir::home().filePath(QStringLiteral(".ssh"))) {
  timer_.setSingleShot(true);
  connect(&timer_, &ClockTimer::timeout, this, &NetLine::onTimer);
}

NetLine::~NetLine() { endCall(); }

QString NetLine::deviceName() const { return QStringLiteral("network-modem"); }

CommResult NetLine::open(const LineParameters& parameters) {
  const CommResult refused = QueuedLine::open(parameters);
  lastCts_ = clearToSend();
  lastDcd_ = carrierDetect();
  return refused;
}

CommResult NetLine::setParameters(const LineParameters& parameters) {
  pacer_.setSpeed(parameters.speed / bitsPerCharacter(parameters));
  modem_.setDteSpeed(parameters.speed);
  return std::nullopt;
}

void NetLine::write(const QByteArray& bytes) {
  if (!isOpen()) return;
  run([&bytes](HayesModem& m, qint64 now, ModemOutput& out) { m.feed(bytes, now, out); });
}

// Taking what waits makes room for what the transport still holds.
QByteArray NetLine::readAll() {
  if (transport_ && (transport_->hasMore() || transport_->atEnd(nullptr))) pullLater();
  return QueuedLine::readAll();
}

qint64 NetLine::readAhead() const {
  return waitingForTerminal() + (transport_ ? transport_->readAhead() : 0);
}

qint64 NetLine::waitingToSend() const { return pacer_.waiting() + (transport_ ? transport_->unsent() : 0); }

void NetLine::setDtr(bool on) {
  run([on](HayesModem& m, qint64 now, ModemOutput&) { m.setDtr(on, now); });
}

void NetLine::setBreak(bool on) {
  const bool starts = on && !break_;
  break_ = on;
  if (starts && answered_ && modem_.onLine()) transport_->sendBreak();
}

void NetLine::setWindowSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  if (transport_) transport_->setWindowSize(columns, rows);
}

// The modem asks where a dial string leads; the phone book is read afresh at each dial.
DialPlan NetLine::plan(const QByteArray& dialString) {
  const DialTarget dialled = parseDialString(dialString);
  target_ = dialled.host;
  QString problem;
  if (!dialled.unknownOptions.isEmpty())
    problem = unknownOptionsText(QStringLiteral("ダイヤルした接続先"), dialled.unknownOptions);
  if (!target_ && !dialled.number.isEmpty()) {
    const PhoneBook book = PhoneBook::read(phoneBookPath_, &problem);
    target_ = book.find(dialled.number);
    if (problem.isEmpty()) problem = book.refusal(dialled.number);
  }
  if (!problem.isEmpty()) {
    qCDebug(lcNetModem) << "dial not placed:" << problem;
    tell(problem);
  }
  DialPlan plan;
  plan.digits = static_cast<int>(dialled.number.size());
  plan.outcome = target_ ? DialPlan::Outcome::Placed : DialPlan::Outcome::NoCarrier;
  return plan;
}

// One step of the modem at the clock's time, then what it produced, the next
// deadline and the modem lines. Receivers of the signals may do anything, so
// nothing is touched after them.
template <typename Step>
void NetLine::run(Step step) {
  ModemOutput out;
  const qint64 now = clock_.elapsedMs();
  step(modem_, now, out);
  apply(out);
  arm();
  if (isOpen() && (clearToSend() != lastCts_ || carrierDetect() != lastDcd_)) {
    lastCts_ = clearToSend();
    lastDcd_ = carrierDetect();
    Q_EMIT modemLinesChanged();
  }
}

// A call the modem stopped waiting for says why, when its transport knows
// more than the modem's word.
void NetLine::apply(const ModemOutput& out) {
  if (out.callEnded) {
    const std::optional<CallFailure> why =
        out.carrierWaitOver && transport_ ? transport_->unanswered() : std::nullopt;
    endCall();
    if (why) tell(textOf(*why));
  }
  if (out.placeCall) placeCall();
  if (!out.toRemote.isEmpty()) queueOut(out.toRemote);
  queueForTerminal(out.toDte);
}

void NetLine::arm() { timer_.startAt(earliest({modem_.nextDeadline(), pacer_.nextDeadline()})); }

void NetLine::onTimer() {
  sendPaced();
  run([](HayesModem& m, qint64 now, ModemOutput& out) { m.tick(now, out); });
}

// Told from the event loop: the modem may be in the middle of a step.
void NetLine::tell(const QString& message) {
  if (message.isEmpty()) return;
  QMetaObject::invokeMethod(
      this, [this, message] { Q_EMIT notice(message); }, Qt::QueuedConnection);
}

QString NetLine::textOf(const CallFailure& failure) const {
  return target_ ? callFailureText(failure, target_->host, target_->port) : QString();
}

// --- the call ---

void NetLine::placeCall() {
  if (!target_) return;
  transport_ = ::placeCall({.target = *target_,
                            .columns = columns_,
                            .rows = rows_,
                            .sshFolder = sshFolder_,
                            .questions = questions_},
                           clock_, this);
  connect(transport_, &CallTransport::answered, this, &NetLine::onAnswered);
  connect(transport_, &CallTransport::failed, this, &NetLine::onFailed);
  connect(transport_, &CallTransport::readyRead, this, &NetLine::pull);
  connect(transport_, &CallTransport::written, this, &NetLine::sendPaced);
  connect(transport_, &CallTransport::notice, this,
          [this](const CallFailure& problem) { Q_EMIT notice(textOf(problem)); });
  connect(transport_, &CallTransport::asking, this, [this](bool asking) {
    run([asking](HayesModem& m, qint64 now, ModemOutput&) { m.holdCarrierWait(asking, now); });
  });
}

// The transport may be in the middle of telling of the end: it goes from the
// event loop, and what it still has on its way is not for this call.
void NetLine::endCall() {
  pacer_.clear();
  answered_ = false;
  givingUp_ = false;
  if (!transport_) return;
  transport_->disconnect(this);
  transport_->hangUp();
  transport_->deleteLater();
  transport_ = nullptr;
}

void NetLine::onAnswered() {
  answered_ = true;
  pacer_.restart(clock_.elapsedMs(), !target_->fast);
  run([](HayesModem& m, qint64 now, ModemOutput& out) {
    m.callOutcome(DialPlan::Outcome::Answer, now, out);
  });
}

// Refused is the engaged tone; anything else is no carrier. The user hears why.
void NetLine::onFailed(const CallFailure& failure) {
  const QString text = textOf(failure);
  if (!text.isEmpty()) Q_EMIT notice(text);
  endCall();
  const DialPlan::Outcome outcome =
      failure.code == CallFailure::Code::Refused ? DialPlan::Outcome::Busy : DialPlan::Outcome::NoCarrier;
  run([outcome](HayesModem& m, qint64 now, ModemOutput& out) { m.callOutcome(outcome, now, out); });
}

// No more than the terminal has room for: the rest waits in the transport, and
// what the transport cannot hold waits at the host.
void NetLine::pull() {
  if (!transport_ || givingUp_) return;
  const qint64 room = kMostWaitingForTerminal - waitingForTerminal();
  if (room > 0 && transport_->hasMore()) {
    toTerminal(transport_->read(room));
    checkBacklog();
  }
  std::optional<CallFailure> why;
  if (transport_ && transport_->atEnd(&why)) dropCarrier(why);
}

void NetLine::pullLater() {
  if (std::exchange(pullQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pullQueued_ = false;
        pull();
      },
      Qt::QueuedConnection);
}

void NetLine::dropCarrier(const std::optional<CallFailure>& why) {
  qCDebug(lcNetModem) << "the host closed the call";
  if (why) Q_EMIT notice(textOf(*why));
  endCall();
  run([](HayesModem& m, qint64, ModemOutput& out) { m.carrierLost(out); });
}

void NetLine::toTerminal(const QByteArray& data) {
  if (!data.isEmpty()) run([&data](HayesModem& m, qint64, ModemOutput& out) { m.fromRemote(data, out); });
}

// --- sending ---

void NetLine::queueOut(const QByteArray& bytes) {
  if (!answered_) return;
  pacer_.feed(bytes);
  sendPaced();
  checkBacklog();
}

// Nothing goes while the network holds its share for a host that is slow to
// take it; its taking resumes this.
void NetLine::sendPaced() {
  if (!answered_) return;
  const QByteArray going = pacer_.take(clock_.elapsedMs(), transport_->room());
  if (!going.isEmpty()) transport_->write(going);
  arm();
}

// A host that takes nothing while it keeps the modem answering (a telnet host
// flapping its options, a host asking for the cursor's place without end)
// would fill the memory. The call ends from the event loop, where nothing of
// the modem or the transport is in use.
void NetLine::checkBacklog() {
  if (givingUp_ || waitingToSend() <= kMostWaitingToSend) return;
  givingUp_ = true;
  QMetaObject::invokeMethod(this, &NetLine::giveUp, Qt::QueuedConnection);
}

void NetLine::giveUp() {
  if (!givingUp_ || !transport_) return;
  qCDebug(lcNetModem) << "the host takes nothing; the call ends with" << waitingToSend() << "bytes waiting";
  endCall();
  Q_EMIT notice(textOf({CallFailure::Code::HostTakesNothing, QString::number(kMostWaitingToSend / 1024)}));
  run([](HayesModem& m, qint64, ModemOutput& out) { m.carrierLost(out); });
}
