#pragma once

#include "connection/call_session.h"
#include "core/modem_words.h"
#include "core/wait_rules.h"
#include "login/login_step.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class Comm;
class Desktop;
class Dialogs;
class LineWait;
class QWidget;
struct RunFlags;
struct Settings;

// What the connection procedures reach outside the component: the main
// window's record, flags, panels, presentation states and clock.
struct LineSessionParts {
  Comm& comm;
  Clock& clock;
  Dialogs& dialogs;
  Desktop& desktop;
  LineWait& wait;
  Settings& settings;
  RunFlags& flags;
  QWidget* window;    // the owner of the message boxes
  QString logFolder;  // where the communication log goes
  std::function<void(int panel, const QString& text)> setPanel;
  // Tells a screen reader what the panels do not show.
  std::function<void(const QString& text)> announce = [](const QString&) {};
  std::function<void()> showDialing;
  std::function<void()> showOnline;
  std::function<void()> showOffline;
  std::function<void()> showConnected;  // a call the program did not dial
  std::function<void()> resetClock;
  std::function<void()> startClock;
  std::function<void()> stopClock;
  std::function<void()> openAccountSettings;  // as m_nifty does
  std::function<void()> openGo;               // as M_gogo does
  // The shutdown is under way: the window takes no more commands and shows
  // the hang-up's progress until it closes.
  std::function<void()> showClosing = [] {};
  // What each call reaches.
  CallParts calls;
};

// Making, using and ending the connection: the automatic dial and login, its
// failure handling, hang-up, BYE and break. Every wait may outlive the window
// (it closes inside it); each procedure stops as soon as it finds itself gone.
//
// Each call of the line is a CallSession, made at its dial: the service's by
// DialAndLogin, a directory entry's by dialEntry, one typed in the terminal
// when its dial command goes out, and one nobody dialled (a modem that
// answered) when its carrier comes up while none of these runs and nobody is
// logged in. A call the program did not dial itself is shown connected until
// the carrier goes or the user hangs up, and no dial goes out over it.
class LineSession : public QObject {
  Q_OBJECT

 public:
  explicit LineSession(LineSessionParts parts, QObject* parent = nullptr);

  void DialAndLogin();
  void DialFailed(WaitResult result);
  // True when the modem is known to have hung up: its carrier went, or it
  // answered the escape's hang-up. A modem that never answers holds this
  // for at most about ten seconds.
  bool HangUpLine();

  // M_close and the hang-up button: asks, then stops a waiting login and drops the line.
  void hangUpCommand();
  // m_bye and M_NifBye: logs off politely, then drops the line.
  void byeCommand();
  // M_brk: a one-second break that holds the window while it lasts.
  void breakCommand();

  // The main window asked to close: confirm, finish the log, drop the line.
  // True when the window may close. A login waiting underneath gives up, and
  // from here on nothing touches the line or the window again.
  bool shutdown();

  // The communication log's name for a dial on `date`, in `folder`.
  static QString logFileName(const QString& folder, const QDate& date);
  // Every call of the run is logged into the day's log, named at the run's
  // first dial of any kind (the service's, the directory's, one typed in the
  // terminal) and kept for the whole run; a carrier nobody dialled opens it too.
  void openDayLog();

  // A call the program did not dial is up.
  bool inCall() const { return call_ && call_->connectedCall(); }
  // The call now dialled or up; none between calls.
  CallSession* call() const { return call_; }
  // Dials a directory entry with `dial` (the modem's command, without its
  // line end) and runs or records its login once the carrier is up.
  void dialEntry(const DirectoryEntry& entry, CallSession::Login login, const QString& dial);
  // "記録終了": the call's recorded login is offered for saving.
  void finishRecording();

  // The line is being hung up (its pauses serve the window meanwhile).
  bool hangingUp() const { return hangingUp_ > 0; }
  // Runs `work` from the event loop, once no hang-up is under way: a window
  // opened meanwhile would hold the hang-up's pauses open until it closed.
  // Dropped when the program is closing.
  void afterHangUp(std::function<void()> work);

 Q_SIGNALS:
  // A call was dialled, or came up without one.
  void callStarted();
  // Its carrier came up.
  void callConnected();
  // It ended by itself (a call the program let go, by a hang-up or BYE, is not told).
  void callEnded(const CallSession& call, CallSession::End how);
  // The user confirmed the hang-up command.
  void userHungUp();

 public:
  // The state the line is in, for the window to show after a transfer or at
  // its first layout: logged in, a call the program did not dial, or none.
  void showLineState();

 private:
  // Counts the procedures under way (login, BYE, hang-up), which look after
  // the window's state themselves while the carrier comes and goes.
  class Running {
   public:
    explicit Running(LineSession& session);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    QPointer<LineSession> session_;
  };

  void followCarrier();
  bool loginSteps();
  bool runSteps(QList<LoginStep> steps);
  void send(const QString& text);
  bool dropLine();
  void startCall(CallSession::Kind kind, std::optional<DirectoryEntry> entry = {},
                 CallSession::Login login = CallSession::Login::None, const QString& dialled = {});
  void retireCall();
  void runAfterHangUp();
  bool confirmOnHook();
  void warnOffHook(const QString& title);

  LineSessionParts p_;
  // The result of the wait that ended the login, for DialFailed.
  WaitResult failure_ = WaitResult::HangUp;
  // How the last hang-up by the modem's escape ended, while one is awaited.
  std::optional<bool> escapeOnHook_;
  bool ending_ = false;
  int running_ = 0;
  QPointer<CallSession> call_;
  int hangingUp_ = 0;
  // The day's call marks' length before this run wrote any; -1: there were none.
  qint64 callMarksBefore_ = -1;
  std::vector<std::function<void()>> afterHangUp_;
  // What the user types in the terminal, for the modem's dial commands among it.
  ByteLineSplitter typedLines_;
};
