#pragma once

#include "core/wait_rules.h"
#include "login/login_replay.h"

#include <QObject>
#include <QString>

#include <functional>

class Clock;
class Comm;
class LineActivity;

// What the waits of the dialogue touch outside the component.
struct WaitTargets {
  QString& abortFlag;                       // the run-time flag AbortFlag: "ON" asks a wait to give up
  QString& unreadMail;                      // the run-time flag UnreadMail
  std::function<QString(int panel)> panel;  // status-bar panels 1 to 3
  std::function<void(int panel, const QString& text)> setPanel;
};

// The waits of the scripted dialogue with modem and host. Each runs a local
// event loop that wakes only when something can change the outcome (bytes
// arriving, a modem line changing, a hang-up request, the deadline) and runs
// one cycle of its rules per wake-up, so a long quiet wait costs no CPU.
class LineWait : public QObject {
  Q_OBJECT

 public:
  LineWait(Comm& comm, Clock& clock, LineActivity& activity, WaitTargets targets, QObject* parent = nullptr);

  // Waits for `expected` in everything received during this call, or for a
  // modem failure word, the timeout or a hang-up request (the rules are
  // WaitRules'). Receive notification must be off. Text that came after the
  // expected text is the start of the next wait's text.
  WaitResult WaitFor(const QString& expected, int timeoutSeconds);

  // Runs `login` on this dialogue's waits, one step after another, each as
  // WaitFor runs its wait: what arrives is shown and fed to it, the lamps are
  // kept, "未読" is noted, a hang-up request ends it, and the window hears
  // what each step waits for. `act` carries out what a step gives (a status
  // to show, a pause, a line to send), after which the next step's wait has
  // the window's turn first. Found once every step has sent its line, else
  // how the wait of the step that failed ended.
  WaitResult run(LoginReplay& login, const std::function<void(const LoginReplay::Event&)>& act);

  // A dialogue (a login, BYE) starts: text left over from an earlier one is not its own.
  void beginDialogue() { carried_.clear(); }

  // A pause of `ms` program milliseconds during which the window keeps working.
  // False when the program is closing underneath it.
  bool pause(int ms);
  // Serves the window until `done` holds or `ms` program milliseconds have
  // passed, checking at each line event. False when the program is closing.
  bool waitUntil(const std::function<bool()>& done, int ms);

  // Whoever sets AbortFlag calls this, so a running wait sees it at once.
  void wake() { Q_EMIT wakeRequested(); }

 Q_SIGNALS:
  void wakeRequested();
  // Around every WaitFor (with its text) and pause (with none), for the
  // window to tell the user what it is waiting for.
  void waitStarted(const QString& expected, qint64 limitMs);
  // Text arriving has lengthened the running WaitFor beyond its limit.
  void waitLengthened();
  void waitEnded();

 private:
  // Runs the window until something worth a cycle happens or `programMs` (if
  // not negative) have passed. False when the program is closing: the loop was
  // ended from outside or this object went away.
  bool sleep(qint64 programMs);
  bool updateLamps();
  void noteUnreadMail();

  Comm& comm_;
  Clock& clock_;
  LineActivity& activity_;
  WaitTargets targets_;
  // Shown text that arrived after the last wait's expected text.
  QString carried_;
};
