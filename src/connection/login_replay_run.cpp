#include "connection/login_replay_run.h"

#include "connection/login_failure_text.h"
#include "connection/wait_log.h"
#include "platform/dialogs.h"
#include "platform/secret_store.h"
#include "terminal/comm.h"

#include <QPointer>

#include <utility>

namespace {

SecretLookup lookupIn(SecretStore& store) {
  return [&store](const QString& key) -> std::optional<QString> {
    if (!store.available()) return std::nullopt;
    return store.read(key);
  };
}

}  // namespace

LoginReplayRun::LoginReplayRun(LoginReplayParts parts, QList<LoginStep> steps, QStringList refusals,
                               QString entryName, QObject* parent)
    : QObject(parent),
      p_(std::move(parts)),
      steps_(steps),
      entryName_(std::move(entryName)),
      replay_(std::move(steps), std::move(refusals), lookupIn(p_.secrets), p_.comm.clock().elapsedMs()),
      timer_(p_.comm.clock()) {
  timer_.setSingleShot(true);
  connect(&timer_, &ClockTimer::timeout, this, &LoginReplayRun::run);
  connect(&p_.comm, &Comm::textTaken, this, [this](const QString& text) {
    replay_.feed(text, p_.comm.clock().elapsedMs());
    timer_.startAt(p_.comm.clock().elapsedMs());
  });
  connect(&p_.comm, &Comm::commEvent, this, [this] {
    if (p_.comm.CommEvent() != Comm::CarrierChanged || p_.comm.CarrierDetect()) return;
    replay_.carrierLost();
    timer_.startAt(p_.comm.clock().elapsedMs());
  });
  qCDebug(lcWait) << "login replay of" << steps_.size() << "steps begins";
  p_.showProgress(replay_.progressText());
  timer_.startAt(p_.comm.clock().elapsedMs());
}

void LoginReplayRun::abort() {
  if (!running_) return;
  quiet_ = true;
  replay_.abort();
  run();
}

void LoginReplayRun::run() {
  const QPointer<LoginReplayRun> alive(this);
  while (running_) {
    const std::optional<LoginReplay::Event> event = replay_.tick(p_.comm.clock().elapsedMs());
    if (!event) break;
    switch (event->kind) {
      case LoginReplay::Event::Kind::Send:
        if (event->line) p_.comm.SendText(event->text + u'\r');
        ++sent_;
        qCDebug(lcWait) << "login step" << sent_ << "of" << steps_.size() << "sent";
        break;
      case LoginReplay::Event::Kind::NeedSecret:
        if (!askSecret(event->text)) {
          if (!alive) return;
          quiet_ = true;
          replay_.abort();
        }
        if (!alive) return;
        break;
      case LoginReplay::Event::Kind::Done:
        end(true);
        return;
      case LoginReplay::Event::Kind::Failed:
        qCDebug(lcWait) << "login replay stopped at step" << sent_ + 1;
        if (!quiet_) {
          p_.showProgress(QString());
          p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, title(),
                             loginFailureText(*event->failure), Dialogs::Buttons::Ok);
          if (!alive) return;
        }
        end(false);
        return;
    }
  }
  p_.showProgress(replay_.progressText());
  timer_.startAt(replay_.nextDeadline());
}

// The box runs an event loop: text that arrives meanwhile is fed and waits
// for the next tick, which comes once the box has closed.
bool LoginReplayRun::askSecret(const QString& key) {
  const QPointer<LoginReplayRun> alive(this);
  const LoginStep& step = steps_[sent_];
  const bool storeUp = p_.secrets.available();
  const std::optional<Dialogs::SecretAnswer> answer = p_.dialogs.askSecret(
      p_.window,
      {.title = title(),
       .text = QStringLiteral("ログイン %1/%2 で「%3」に答えるパスワードを入力してください。")
                   .arg(sent_ + 1)
                   .arg(steps_.size())
                   .arg(step.waitFor),
       .keep = storeUp ? Dialogs::SecretRequest::Keep::Offered : Dialogs::SecretRequest::Keep::NoStore});
  if (!alive || !answer) return false;
  replay_.supplySecret(answer->secret);
  if (answer->keep && !(storeUp && p_.secrets.write(key, answer->secret))) {
    qCWarning(lcWait) << "the secret of login step" << sent_ + 1 << "could not be kept";
    p_.dialogs.message(
        p_.window, Dialogs::Icon::Exclamation, title(),
        QStringLiteral("パスワードをデスクトップの鍵束に保存できませんでした。今回だけ使います。"),
        Dialogs::Buttons::Ok);
    if (!alive) return false;
  }
  return true;
}

QString LoginReplayRun::title() const { return QStringLiteral("ログイン - %1").arg(entryName_); }

void LoginReplayRun::end(bool loggedIn) {
  running_ = false;
  timer_.stop();
  p_.showProgress(QString());
  qCDebug(lcWait) << "login replay ended," << (loggedIn ? "logged in" : "not logged in");
  Q_EMIT finished(loggedIn);
}
