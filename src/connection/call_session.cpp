#include "connection/call_session.h"

#include "connection/login_recording.h"
#include "connection/login_replay_run.h"
#include "connection/wait_log.h"
#include "platform/dialogs.h"
#include "platform/secret_store.h"
#include "terminal/comm.h"

#include <QSet>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("電話帳");

QSet<QString> secretKeys(const QList<LoginStep>& steps) {
  QSet<QString> keys;
  for (const LoginStep& step : steps)
    if (step.isSecret()) keys.insert(step.secretKey);
  return keys;
}

}  // namespace

CallSession::CallSession(Context context, Kind kind, std::optional<DirectoryEntry> entry, Login login,
                         QString dialled, QObject* parent)
    : QObject(parent),
      c_(std::move(context)),
      p_(c_.parts),
      kind_(kind),
      entry_(entry.value_or(DirectoryEntry{})),
      login_(login),
      dialled_(std::move(dialled)),
      dialLimit_(p_.comm.clock()) {
  dialLimit_.setSingleShot(true);
  connect(&dialLimit_, &ClockTimer::timeout, this, [this] {
    qCDebug(lcWait) << "directory call: no carrier in time, its login is not run";
    dialEnded(QStringLiteral("応答がありません"), End::NotReached);
  });
  connect(&p_.comm, &Comm::commEvent, this, [this] {
    if (p_.comm.CommEvent() == Comm::CarrierChanged) carrierChanged();
  });
  connect(&p_.comm, &Comm::textTaken, this, &CallSession::modemText);
  // Whatever the user types is the user taking over: a dial typed by hand is not the entry's call.
  connect(&p_.comm, &Comm::userTyped, this, [this] {
    if (replay_) replay_->abort();
    if (stage_ == Stage::Dialling && kind_ == Kind::Directory) dialEnded(QString(), End::Left);
  });
  up_ = p_.comm.CarrierDetect();
  mark(up_ ? CallMarks::What::Connect : CallMarks::What::Call, dialled_);
  if (kind_ == Kind::Directory) {
    stage_ = Stage::Dialling;
    dialLimit_.start(kDialLimitMs);
    p_.showDialing();
  } else if (kind_ == Kind::Typed) {
    // The user watches the dial on the screen; only its failure ends the call.
    stage_ = Stage::Dialling;
  } else if (kind_ == Kind::Answered) {
    showUp();
  }
}

CallSession::~CallSession() = default;

// `why` empty: the user took over, and the modem's words on the screen say the rest.
void CallSession::dialEnded(const QString& why, End how) {
  stop();
  if (!why.isEmpty()) p_.setStatus(QStringLiteral("接続できませんでした（%1）").arg(why));
  if (!c_.lineBusy() && !retired_) p_.showOffline();
  Q_EMIT ended(how);
}

void CallSession::modemText(const QString& text) {
  if (stage_ != Stage::Dialling) return;
  for (const QByteArray& line : modemLines_.feed(text.toLatin1())) {
    const std::optional<ModemResult> result = resultOf(line);
    if (!result || !resultWord(*result).dialFailed) continue;
    qCDebug(lcWait) << "directory call: the dial failed, its login is not run";
    dialEnded(QString::fromLatin1(line.trimmed()),
              *result == ModemResult::Busy ? End::Busy : End::NotReached);
    return;
  }
}

void CallSession::carrierChanged() {
  if (retired_) return;
  const bool carrier = p_.comm.CarrierDetect();
  if (carrier == up_) return;
  up_ = carrier;
  if (carrier) {
    mark(CallMarks::What::Connect);
    const QPointer<CallSession> alive(this);
    Q_EMIT connected();
    if (!alive) return;
    if (stage_ == Stage::Dialling) startLogin();
    return showUp();
  }
  if (!hungUp_) mark(CallMarks::What::Drop, QStringLiteral("回線が切れました"));
  // The recording ends with the call: what was typed until then is offered,
  // neither inside the line's event nor inside a hang-up's pauses.
  if (recording_) {
    const QPointer<CallSession> self(this);
    c_.whenLineSettles([self] {
      if (self) self->finishRecording();
    });
  }
  if (shown()) {
    p_.showOffline();
    p_.setStatus(QStringLiteral("回線が切れました"));
  }
  // A login under way says itself at which step the line went.
  if (replay_) {
    connect(
        replay_, &LoginReplayRun::finished, this, [this] { Q_EMIT ended(endOfLine()); },
        Qt::SingleShotConnection);
    return;
  }
  Q_EMIT ended(endOfLine());
}

CallSession::End CallSession::endOfLine() const {
  if (hungUp_) return End::Left;
  return loginFailed_ ? End::LoginFailed : End::Dropped;
}

// The service's call shows what its procedure shows; a transfer under way
// keeps its busy look, and its end shows the state of the line.
bool CallSession::shown() const {
  return kind_ != Kind::Service && !retired_ && !c_.lineBusy() &&
         p_.comm.TransferStatus() != Comm::TransferRunning;
}

void CallSession::showUp() {
  if (!up_ || !shown()) return;
  p_.showConnected();
  p_.setStatus(QStringLiteral("回線がつながりました"));
}

void CallSession::startLogin() {
  dialLimit_.stop();
  stage_ = Stage::Running;
  if (login_ == Login::None || (login_ == Login::Replay && entry_.steps.isEmpty())) {
    stage_ = Stage::Idle;
    return;
  }
  if (login_ == Login::Record) {
    recording_ = new LoginRecording(p_.comm, newSecretKeyPrefix(), this);
    // After the recording's own handler: the count includes the line just ended.
    connect(&p_.comm, &Comm::userTyped, recording_, [this] {
      if (recording_) showRecordingProgress();
    });
    p_.showRecording(true);
    showRecordingProgress();
    return;
  }
  replay_ = new LoginReplayRun(LoginReplayParts{.comm = p_.comm,
                                                .secrets = p_.secrets,
                                                .dialogs = p_.dialogs,
                                                .window = p_.window,
                                                .showProgress = p_.showProgress},
                               entry_.steps, refusalTextsOf(entry_), entryTitle(entry_), this);
  connect(replay_, &LoginReplayRun::finished, this, [this](bool loggedIn) {
    loginFailed_ = !loggedIn && !replay_->endedByUser();
    stage_ = Stage::Idle;
    replay_->deleteLater();
    replay_ = nullptr;
  });
}

void CallSession::showRecordingProgress() {
  p_.showProgress(QStringLiteral("ログインを記録しています（%1 行）。終わったら「記録終了」を押してください")
                      .arg(recording_->stepCount()));
}

void CallSession::finishRecording() {
  if (!recording_) return;
  LoginRecording::Recorded recorded = recording_->finish(p_.secrets);
  recording_->deleteLater();
  recording_ = nullptr;
  stage_ = Stage::Idle;
  p_.showProgress(QString());
  p_.showRecording(false);
  const QPointer<CallSession> alive(this);
  offerRecorded(std::move(recorded.steps), recorded.notKept);
  if (alive) goWhenDone();
}

// The recorded steps go into the entry's table, to be edited and saved: they
// replace the steps the entry had. Secrets that no saved step names any more
// leave the store.
void CallSession::offerRecorded(QList<LoginStep> steps, const QStringList& notKept) {
  if (steps.isEmpty()) {
    tell(QStringLiteral("ログインの記録を終えました。送った行がないので、電話帳は変わりません。"));
    return;
  }
  if (!notKept.isEmpty()) {
    tell(QStringLiteral(
        "デスクトップのパスワード保存機能が使えないため、記録したパスワードは保存していません。\n"
        "この接続先のログインでは、そのつど入力をたずねます。"));
  }
  DirectoryEntry recorded = entry_;
  recorded.steps = steps;
  const QList<LoginStep> before = entry_.steps;
  const bool saved = p_.editRecorded(recorded, QStringLiteral("ログインの記録 - %1").arg(entryTitle(entry_)),
                                     [this](const DirectoryEntry& changed) { return saveEntry(changed); });
  if (saved) {
    forgetSecrets(before + steps, entry_.steps);
  } else {
    forgetSecrets(steps, {});
  }
}

// The entry as it is in the file now, found by what it was when dialled; an
// entry changed or removed meanwhile is kept by adding the recorded one.
QString CallSession::saveEntry(const DirectoryEntry& changed) {
  QString problem;
  std::optional<Directory> book = Directory::read(p_.bookPath, &problem);
  if (!book) return problem;
  const qsizetype at = book->entries().indexOf(entry_);
  if (QString why = at >= 0 ? book->change(at, changed) : book->add(changed); !why.isEmpty()) return why;
  if (QString why = book->save(p_.bookPath); !why.isEmpty()) return why;
  entry_ = changed;
  return QString();
}

void CallSession::forgetSecrets(const QList<LoginStep>& dropped, const QList<LoginStep>& kept) {
  if (!p_.secrets.available()) return;
  const QSet<QString> keep = secretKeys(kept);
  for (const QString& key : secretKeys(dropped)) {
    if (!keep.contains(key)) p_.secrets.remove(key);
  }
}

void CallSession::abort() {
  if (up_ && !std::exchange(hungUp_, true)) mark(CallMarks::What::HangUp);
  if (replay_) replay_->abort();
  if (stage_ == Stage::Dialling) stop();
}

void CallSession::retire() {
  if (std::exchange(retired_, true)) return;
  // The program lets the line go (BYE, a dial over it, the program closing).
  if (up_ && !std::exchange(hungUp_, true)) mark(CallMarks::What::HangUp);
  dialLimit_.stop();
  stage_ = Stage::Idle;
  if (replay_) replay_->abort();
  if (!recording_) return goWhenDone();
  const QPointer<CallSession> self(this);
  c_.whenLineSettles([self] {
    if (self) self->finishRecording();
  });
}

void CallSession::goWhenDone() {
  if (retired_ && !recording_) deleteLater();
}

// A mark that cannot be written costs the call nothing: the log itself has what came.
void CallSession::mark(CallMarks::What what, const QString& detail) {
  const QString name = kind_ == Kind::Directory ? entryTitle(entry_) : QString();
  const QString why = CallMarks(p_.comm.CaptureFileName()).mark(what, name, detail, p_.comm.clock().now());
  if (!why.isEmpty()) qCWarning(lcWait) << "the day's call marks:" << why;
}

void CallSession::tell(const QString& text) {
  p_.dialogs.message(p_.window, Dialogs::Icon::Information, kTitle, text, Dialogs::Buttons::Ok);
}

// A recording under way is dropped with its secrets, which were never stored.
void CallSession::stop() {
  dialLimit_.stop();
  stage_ = Stage::Idle;
  // Its end is reported as it ends, which lets it go.
  if (replay_) replay_->abort();
  if (replay_) {
    replay_->deleteLater();
    replay_ = nullptr;
  }
  if (recording_) {
    recording_->deleteLater();
    recording_ = nullptr;
    p_.showProgress(QString());
    p_.showRecording(false);
  }
}
