#include "connection/line_session.h"

#include "connection/line_lamps.h"
#include "connection/wait_for.h"
#include "connection/wait_log.h"
#include "core/clock.h"
#include "core/run_flags.h"
#include "core/settings.h"
#include "login/service_login.h"
#include "modem/modem_log.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "terminal/comm.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <array>

namespace {

const QChar kCr(u'\r');

// How long the carrier may take to go once DTR is back, before the modem is
// told to hang up by its escape instead.
constexpr int kCarrierGoneMs = 3000;

struct FailureText {
  WaitResult result;
  const char* text;
};

const std::array<FailureText, 4> kFailureTexts{{
    {WaitResult::Error, "ＥＲＲＯＲが返ってきました。"},
    {WaitResult::NoCarrier, "ＮＯ ＣＡＲＲＩＥＲが返ってきました。"},
    {WaitResult::NoDialTone, "ＮＯ ＤＩＡＬ ＴＯＮＥが返ってきました。"},
    {WaitResult::TimedOut, "設定を確認して下さい。"},
}};

// The day's log may hold earlier runs of the same day: only what this run
// added goes, and a file this run made goes whole.
void dropThisRunsLog(const QString& log, qint64 lengthBefore) {
  if (lengthBefore < 0) {
    QFile::remove(log);
  } else {
    QFile::resize(log, lengthBefore);
  }
}

}  // namespace

LineSession::LineSession(LineSessionParts parts, QObject* parent) : QObject(parent), p_(std::move(parts)) {
  connect(&p_.comm, &Comm::hangUpEnded, this, [this](bool onHook) { escapeOnHook_ = onHook; });
  connect(&p_.comm, &Comm::commEvent, this, [this] {
    if (p_.comm.CommEvent() == Comm::CarrierChanged) followCarrier();
  });
  connect(&p_.comm, &Comm::userTyped, this, [this](const QByteArray& bytes) {
    for (const QByteArray& line : typedLines_.feed(bytes))
      if (!p_.comm.CarrierDetect() && isDialCommand(line))
        startCall(CallSession::Kind::Typed, {}, CallSession::Login::None,
                  QString::fromLatin1(line.trimmed()));
  });
}

// Every call goes into the day's log from its dial on.
void LineSession::startCall(CallSession::Kind kind, std::optional<DirectoryEntry> entry,
                            CallSession::Login login, const QString& dialled) {
  retireCall();
  openDayLog();
  call_ = new CallSession(
      CallSession::Context{
          .parts = p_.calls,
          .lineBusy = [this] { return running_ > 0 || p_.flags.online(); },
          .whenLineSettles = [this](std::function<void()> work) { afterHangUp(std::move(work)); }},
      kind, std::move(entry), login, dialled, this);
  connect(call_, &CallSession::connected, this, &LineSession::callConnected);
  connect(call_, &CallSession::ended, this, [this, ended = call_.data()](CallSession::End how) {
    if (call_ != ended) return;
    Q_EMIT callEnded(*ended, how);
    retireCall();
  });
  Q_EMIT callStarted();
}

void LineSession::retireCall() {
  if (CallSession* call = std::exchange(call_, nullptr)) call->retire();
}

void LineSession::dialEntry(const DirectoryEntry& entry, CallSession::Login login, const QString& dial) {
  openDayLog();
  send(dial);
  startCall(CallSession::Kind::Directory, entry, login, dial);
}

void LineSession::finishRecording() {
  if (call_) call_->finishRecording();
}

void LineSession::openDayLog() {
  if (!p_.comm.CaptureFileName().isEmpty()) return;
  const QString log = logFileName(p_.logFolder, p_.clock.now().date());
  const QFileInfo marks(CallMarks::pathFor(log));
  callMarksBefore_ = marks.exists() ? marks.size() : -1;
  (void)p_.comm.setCaptureFileName(log);
}

LineSession::Running::Running(LineSession& session) : session_(&session) { ++session.running_; }

LineSession::Running::~Running() {
  if (session_) --session_->running_;
}

// A carrier nobody dialled for is a call of its own.
void LineSession::followCarrier() {
  if (ending_ || running_ > 0 || p_.flags.online()) return;
  // A call being dialled takes its own carrier.
  if (p_.comm.CarrierDetect() && !call_) startCall(CallSession::Kind::Answered);
}

void LineSession::showLineState() {
  if (p_.flags.online()) return p_.showOnline();
  if (inCall() && p_.comm.CarrierDetect()) return p_.showConnected();
  p_.showOffline();
}

QString LineSession::logFileName(const QString& folder, const QDate& date) {
  return QDir(folder).filePath(QStringLiteral("F") + date.toString(QStringLiteral("yyMMdd")) +
                               QStringLiteral(".log"));
}

void LineSession::send(const QString& text) { p_.comm.SendText(text + kCr); }

void LineSession::DialAndLogin() {
  // The modem is in the middle of a call: "ATE1V1" would go to the far end as text.
  if (inCall()) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("電話をかける"),
                       QStringLiteral("回線はすでにつながっています。\n"
                                      "かけ直すときは、先に「電話を切る」で回線を切ってください。"),
                       Dialogs::Buttons::Ok);
    return;
  }
  // The password itself is asked for, not its stored code: a password kept
  // in the system's secret store leaves the code in the file empty.
  if (p_.settings.UserId.isEmpty() || p_.settings.Password.isEmpty()) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Critical, QStringLiteral("未設定エラー"),
                       QStringLiteral("ＩＤまたはパスワードが設定されていません"), Dialogs::Buttons::Ok);
    p_.openAccountSettings();
    return;
  }
  const Running running(*this);
  startCall(CallSession::Kind::Service, {}, CallSession::Login::None, p_.settings.AccessPoint);
  p_.resetClock();
  p_.flags.AbortFlag.clear();
  // The service writes code page 932 whatever the phone book says of the number.
  p_.comm.setServiceCall(true);
  p_.showDialing();
  p_.comm.setReceiveNotify(false);
  p_.wait.beginDialogue();

  const QPointer<LineSession> alive(this);
  const bool loggedIn = loginSteps();
  if (!alive) return;
  if (!loggedIn) {
    DialFailed(failure_);
    return;
  }
  p_.startClock();
  p_.showOnline();
  p_.flags.OnlineFlag = run_flag::onlineText(true);
  p_.comm.setReceiveNotify(true);
  p_.setPanel(1, QStringLiteral("ニフティーに接続しました"));
  if (p_.settings.autoGo() && !run_flag::mailWaiting(p_.flags.UnreadMail)) p_.openGo();
}

// The login's steps run on the dialogue's own waits; the first that does not
// get its answer ends the attempt with that wait's result.
bool LineSession::loginSteps() {
  const Settings& s = p_.settings;
  qCDebug(lcModem) << "modem command" << QStringLiteral("ATE1V1") + s.ModemInit;
  qCDebug(lcModem) << "dialling" << s.AccessPoint << s.DialType;
  if (!runSteps(service_login::steps(s))) return false;
  if (s.autoMail() && run_flag::mailWaiting(p_.flags.UnreadMail)) return runSteps(service_login::mailSteps());
  return true;
}

bool LineSession::runSteps(QList<LoginStep> steps) {
  const QPointer<LineSession> alive(this);
  const Settings& s = p_.settings;
  const SecretLookup password = [&s](const QString& key) -> std::optional<QString> {
    if (key == service_login::kPasswordKey) return s.Password;
    return std::nullopt;
  };
  LoginReplay login(std::move(steps), {}, password, p_.clock.elapsedMs());
  const WaitResult result = p_.wait.run(login, [this](const LoginReplay::Event& step) {
    if (!step.status.isEmpty()) {
      p_.setPanel(1, step.status);
      // The step's name only; what it sends (the password among them) stays out of the trace.
      qCDebug(lcWait) << "login step:" << step.status;
    }
    if (step.pauseMs > 0) p_.clock.sleepBlocking(step.pauseMs);
    if (step.line) send(step.text);
  });
  if (!alive) return false;
  failure_ = result;
  return result == WaitResult::Found;
}

void LineSession::DialFailed(WaitResult result) {
  if (ending_) return;
  const QPointer<LineSession> alive(this);
  HangUpLine();
  if (!alive) return;
  const QString title = QStringLiteral("ニフティーに接続できず");
  if (result == WaitResult::Busy) {
    p_.desktop.beep();
    const Dialogs::Answer answer =
        p_.dialogs.message(p_.window, Dialogs::Icon::Question, title,
                           QStringLiteral("お話中です。\nリダイヤルしますか？"), Dialogs::Buttons::YesNo);
    if (!alive) return;
    if (answer == Dialogs::Answer::Yes) {
      DialAndLogin();
      return;
    }
  }
  for (const FailureText& failure : kFailureTexts) {
    if (result != failure.result) continue;
    p_.dialogs.message(p_.window, Dialogs::Icon::Critical, title, QString::fromUtf8(failure.text),
                       Dialogs::Buttons::Ok);
    if (!alive) return;
  }
  // Also after a hang-up: host text that comes later belongs on the screen.
  p_.comm.setReceiveNotify(true);
}

bool LineSession::HangUpLine() { return ending_ || dropLine(); }

void LineSession::afterHangUp(std::function<void()> work) {
  if (ending_) return;
  afterHangUp_.push_back(std::move(work));
  if (!hangingUp()) QTimer::singleShot(0, this, &LineSession::runAfterHangUp);
}

void LineSession::runAfterHangUp() {
  if (hangingUp()) return;
  std::vector<std::function<void()>> work = std::exchange(afterHangUp_, {});
  if (ending_) return;
  const QPointer<LineSession> alive(this);
  for (const std::function<void()>& step : work) {
    step();
    if (!alive || ending_) return;
  }
}

// A window closing underneath counts as on hook: there is nobody left to tell.
bool LineSession::dropLine() {
  const QPointer<LineSession> alive(this);
  const Running running(*this);
  ++hangingUp_;
  const auto settled = qScopeGuard([this, alive] {
    if (!alive) return;
    --hangingUp_;
    if (!hangingUp() && !afterHangUp_.empty()) QTimer::singleShot(0, this, &LineSession::runAfterHangUp);
  });
  escapeOnHook_.reset();
  // On a line without modem lines this starts the modem's escape.
  p_.comm.setDtrLine(false);
  if (!p_.wait.pause(2000) || !alive) return true;
  p_.comm.setDtrLine(true);
  const bool onHook = confirmOnHook();
  if (!alive) return true;
  // A call that never came up leaves the service's code page behind as well.
  if (!p_.comm.CarrierDetect()) p_.comm.setServiceCall(false);
  p_.showOffline();
  p_.stopClock();
  p_.setPanel(1, QString());
  p_.announce(QStringLiteral("回線が切れました"));
  p_.flags.OnlineFlag = run_flag::onlineText(false);
  p_.flags.UnreadMail = run_flag::mailText(false);
  retireCall();
  if (!p_.wait.pause(1000) || !alive) return true;
  if (!p_.comm.CarrierDetect()) showLamp(p_.setPanel, Lamp::CarrierDetect, false);
  return onHook;
}

bool LineSession::confirmOnHook() {
  Comm& comm = p_.comm;
  if (comm.hasModemLines() && comm.CarrierDetect()) {
    if (!p_.wait.waitUntil([&comm] { return !comm.CarrierDetect(); }, kCarrierGoneMs)) return true;
    if (comm.CarrierDetect()) comm.hangUpByEscape();
  }
  // The escape bounds itself; the margin only covers a port that vanished meanwhile.
  if (!p_.wait.waitUntil([&comm] { return !comm.hangUpRunning(); }, HayesEscape::kGiveUpMs + 1000))
    return true;
  return escapeOnHook_.value_or(!comm.CarrierDetect());
}

void LineSession::warnOffHook(const QString& title) {
  p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, title,
                     QStringLiteral("モデムが電話を切ったことを確かめられませんでした。\n"
                                    "モデムがまだ回線をつないでいないか、確認してください。"),
                     Dialogs::Buttons::Ok);
}

void LineSession::hangUpCommand() {
  const Dialogs::Answer answer =
      p_.dialogs.message(p_.window, Dialogs::Icon::Question, QStringLiteral("回線断"),
                         QStringLiteral("回線を切ってもよろしいですか"), Dialogs::Buttons::OkCancel);
  if (answer != Dialogs::Answer::Ok) return;
  const QPointer<LineSession> alive(this);
  Q_EMIT userHungUp();
  if (!alive) return;
  if (call_) call_->abort();
  p_.flags.AbortFlag = run_flag::kAbort.toString();
  p_.wait.wake();
  const bool onHook = HangUpLine();
  if (!alive) return;
  if (!onHook) warnOffHook(QStringLiteral("回線断"));
  if (!alive) return;
  // A login waiting underneath ends at the user's word: the modem's answer to
  // the hang-up itself ("NO CARRIER") must not turn into a failure message.
  if (run_flag::abortAsked(p_.flags.AbortFlag) && !p_.comm.ReceiveNotify()) p_.comm.setPendingCount(0);
}

void LineSession::byeCommand() {
  const QPointer<LineSession> alive(this);
  const Running running(*this);
  p_.showDialing();
  send(QStringLiteral("Bye"));
  p_.comm.setReceiveNotify(false);
  p_.wait.beginDialogue();
  p_.wait.WaitFor(QStringLiteral("*"), 3);
  if (!alive) return;
  p_.comm.setReceiveNotify(true);
  if (!HangUpLine() && alive) warnOffHook(QStringLiteral("回線断"));
}

void LineSession::breakCommand() {
  p_.comm.setBreakSignal(true);
  p_.clock.sleepBlocking(1000);
  p_.comm.setBreakSignal(false);
}

bool LineSession::shutdown() {
  if (ending_) return false;
  const QString title = QStringLiteral("Ｑｕｏｒｒｉｎ");
  const QPointer<LineSession> alive(this);
  if (p_.dialogs.message(p_.window, Dialogs::Icon::Question, title,
                         QStringLiteral("クォリンを終了してもいいですか"),
                         Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok ||
      !alive)
    return false;
  // What a call still holds open for the user (a login being recorded) is finished before the line drops.
  finishRecording();
  if (!alive) return false;
  ending_ = true;
  afterHangUp_.clear();
  p_.flags.AbortFlag = run_flag::kAbort.toString();
  p_.wait.wake();
  const QString log = p_.comm.CaptureFileName();
  if (!log.isEmpty()) {
    const qint64 before = p_.comm.CaptureStartLength();
    (void)p_.comm.setCaptureFileName(QString());
    if (p_.settings.logSaveAsks() && p_.dialogs.message(p_.window, Dialogs::Icon::Question, title,
                                                        QStringLiteral("今回の通信記録をログに保存しますか"),
                                                        Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes) {
      dropThisRunsLog(log, before);
      dropThisRunsLog(CallMarks::pathFor(log), callMarksBefore_);
    }
    if (!alive) return false;
  }
  p_.showClosing();
  const bool onHook = dropLine();
  if (alive && !onHook) warnOffHook(title);
  return alive;
}
