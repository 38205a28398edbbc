#include "netmodem/ssh_transport.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <utility>

namespace {

// Hanging up waits no longer than this for the session's thread: it is
// normally idle, and only a name lookup in progress holds it.
constexpr int kLongestCloseMs = 1000;

CallFailure::Code stalledAt(SshSession::Stage stage) {
  switch (stage) {
    case SshSession::Stage::Connecting:
      return CallFailure::Code::StalledConnecting;
    case SshSession::Stage::KeyExchange:
      return CallFailure::Code::StalledKeyExchange;
    case SshSession::Stage::Login:
      return CallFailure::Code::StalledLogin;
    case SshSession::Stage::Shell:
      return CallFailure::Code::StalledShell;
  }
  return CallFailure::Code::StalledConnecting;
}

}  // namespace

SshTransport::SshTransport(const CallSetup& setup, Clock& clock, QObject* parent)
    : CallTransport(parent),
      clock_(clock),
      rules_(setup.target.keepAlive),
      aliveDue_(clock),
      questions_(setup.questions),
      thread_(new QThread),
      session_(new SshSession({.host = setup.target.host,
                               .port = setup.target.port,
                               .user = setup.target.user,
                               .terminalType = setup.target.toldTerminalType(),
                               .columns = setup.columns,
                               .rows = setup.rows,
                               .sshFolder = setup.sshFolder})) {
  session_->moveToThread(thread_);
  aliveDue_.setSingleShot(true);
  connect(&aliveDue_, &ClockTimer::timeout, this, &SshTransport::onAliveDue);
  connect(session_, &SshSession::reached, this, [this](SshSession::Stage stage) { stage_ = stage; });
  connect(session_, &SshSession::opened, this, [this] {
    open_ = true;
    alive_.emplace(rules_, KeepAlive::Probes::Answered, clock_.elapsedMs());
    grantMore();
    armAlive();
    Q_EMIT answered();
  });
  connect(session_, &SshSession::failed, this, &SshTransport::onFailed);
  connect(session_, &SshSession::received, this, [this](const QByteArray& bytes) {
    granted_ -= bytes.size();
    received_ += bytes;
    heardFromHost();
    Q_EMIT readyRead();
  });
  connect(session_, &SshSession::heard, this, &SshTransport::heardFromHost);
  connect(session_, &SshSession::hostClosed, this, [this] {
    ended_ = true;
    Q_EMIT readyRead();
  });
  connect(session_, &SshSession::notice, this, &SshTransport::notice);
  connect(session_, &SshSession::written, this, [this](qint64 n) {
    unsent_ -= n;
    Q_EMIT written();
  });
  connect(session_, &SshSession::askHostKey, this, &SshTransport::onHostKey);
  connect(session_, &SshSession::askSecret, this, &SshTransport::onSecret);
  connect(session_, &SshSession::secretRefused, this, [this](const SshQuestions::Secret& secret) {
    if (questions_) questions_->refused(secret);
  });
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  thread_->start();
  toSession([](SshSession& s) { s.start(); });
}

SshTransport::~SshTransport() { hangUp(); }

// The session ends on its own thread, which then ends too.
void SshTransport::hangUp() {
  if (std::exchange(hungUp_, true)) return;
  aliveDue_.stop();
  session_->disconnect(this);
  QThread* thread = thread_;
  SshSession* session = session_;
  QMetaObject::invokeMethod(
      session,
      [session, thread] {
        delete session;
        thread->quit();
      },
      Qt::QueuedConnection);
  thread->wait(QDeadlineTimer(kLongestCloseMs));
}

template <typename F>
void SshTransport::toSession(F f) {
  if (hungUp_) return;
  SshSession* session = session_;
  QMetaObject::invokeMethod(
      session, [session, f] { f(*session); }, Qt::QueuedConnection);
}

QByteArray SshTransport::read(qint64 most) {
  const QByteArray taken = received_.left(most);
  received_.remove(0, taken.size());
  grantMore();
  checkHold();
  return taken;
}

bool SshTransport::atEnd(std::optional<CallFailure>* why) const {
  if (why) *why = endedBy_;
  return ended_ && received_.isEmpty();
}

qint64 SshTransport::room() const { return open_ && !ended_ ? kNetworkShare - unsent_ : 0; }

void SshTransport::write(const QByteArray& data) {
  unsent_ += data.size();
  toSession([data](SshSession& s) { s.send(data); });
}

void SshTransport::sendBreak() {
  toSession([](SshSession& s) { s.sendBreak(); });
}

void SshTransport::setWindowSize(int columns, int rows) {
  toSession([columns, rows](SshSession& s) { s.resize(columns, rows); });
}

std::optional<CallFailure> SshTransport::unanswered() const {
  if (open_) return std::nullopt;
  return CallFailure{stalledAt(stage_)};
}

// What is received and what is granted stay within the bound on reading ahead.
void SshTransport::grantMore() {
  if (!open_ || ended_) return;
  const qint64 more = kMostReadAhead - received_.size() - granted_;
  if (more <= 0) return;
  granted_ += more;
  toSession([more](SshSession& s) { s.grant(more); });
}

// --- the link's checks ---

void SshTransport::heardFromHost() {
  if (!alive_) return;
  alive_->heard(clock_.elapsedMs());
  checkHold();
}

// While all the session may read waits here for the terminal, the session
// reads nothing, keep-alive answers included: the host is held back, not silent.
void SshTransport::checkHold() {
  if (!alive_) return;
  alive_->holding(open_ && !ended_ && granted_ <= 0, clock_.elapsedMs());
  armAlive();
}

void SshTransport::armAlive() { aliveDue_.startAt(alive_ ? alive_->nextDeadline() : std::nullopt); }

// A lost link ends the call as the host's end does: what came before it still
// reaches the terminal, and nothing the session hears after it is the call's.
void SshTransport::onAliveDue() {
  if (!alive_ || ended_) return;
  switch (alive_->tick(clock_.elapsedMs())) {
    case KeepAlive::Action::None:
      break;
    case KeepAlive::Action::Probe:
      toSession([](SshSession& s) { s.sendKeepAlive(); });
      break;
    case KeepAlive::Action::Lost:
      session_->disconnect(this);
      ended_ = true;
      endedBy_ = CallFailure{CallFailure::Code::LinkSilent, QString::number(rules_.silenceMs() / 1000)};
      Q_EMIT readyRead();
      return;
  }
  armAlive();
}

// Before the shell opened the call could not be made; after, it has ended,
// and what the host sent before still reaches the terminal.
void SshTransport::onFailed(const CallFailure& failure) {
  if (!open_) return Q_EMIT failed(failure);
  ended_ = true;
  endedBy_ = failure;
  Q_EMIT readyRead();
}

// The user's answer may take long; the call may have ended meanwhile, and the transport with it.
void SshTransport::onHostKey(const SshQuestions::HostKey& key) {
  const QPointer<SshTransport> self(this);
  Q_EMIT asking(true);
  const SshQuestions::HostKeyAnswer answer =
      questions_ ? questions_->hostKey(key) : SshQuestions::HostKeyAnswer::Refuse;
  if (!self) return;
  Q_EMIT asking(false);
  toSession([answer](SshSession& s) { s.answerHostKey(answer); });
}

void SshTransport::onSecret(const SshQuestions::Secret& secret) {
  const QPointer<SshTransport> self(this);
  Q_EMIT asking(true);
  const std::optional<QString> answer = questions_ ? questions_->secret(secret) : std::nullopt;
  if (!self) return;
  Q_EMIT asking(false);
  toSession([answer](SshSession& s) { s.answerSecret(answer); });
}
