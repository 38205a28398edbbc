#pragma once

#include "core/clock.h"
#include "login/login_replay.h"
#include "login/login_step.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Comm;
class Dialogs;
class QWidget;
class SecretStore;

// What a replayed login reaches outside the component.
struct LoginReplayParts {
  Comm& comm;
  SecretStore& secrets;
  Dialogs& dialogs;
  QWidget* window;  // the owner of the boxes
  // The progress area's text ("ログイン 2/4: 「Password:」を待っています"); empty once the login has ended.
  std::function<void(const QString& text)> showProgress;
};

// Runs an entry's recorded login on a call that is up: it sees the text the
// program takes from the line (the screen and the capture get it as ever),
// sends each step's line when its text has come, and ends with a message
// that names the step when it cannot go on. The call stays up whatever
// happens, so the user can go on by hand.
//
// A secret the store does not have is asked for once, and kept there when
// the user says so (the box says why it cannot be when there is no store);
// cancelling the box ends the login. A text of `refusals` ends the login at
// whichever step it comes, as a step's failure text does.
class LoginReplayRun : public QObject {
  Q_OBJECT

 public:
  // Starts at once; `entryName` names the entry in the boxes.
  LoginReplayRun(LoginReplayParts parts, QList<LoginStep> steps, QStringList refusals, QString entryName,
                 QObject* parent = nullptr);

  // The user took over: the login ends without a message.
  void abort();
  bool running() const { return running_; }
  // It ended because the user took over or cancelled a box, not at a step that failed.
  bool endedByUser() const { return quiet_; }

 Q_SIGNALS:
  // The login ended; `loggedIn` when every step sent its line.
  void finished(bool loggedIn);

 private:
  void run();
  bool askSecret(const QString& key);
  void end(bool loggedIn);
  QString title() const;

  LoginReplayParts p_;
  QList<LoginStep> steps_;
  QString entryName_;
  LoginReplay replay_;
  // Every tick of the replay runs from here: at its deadline, and at once
  // (from the event loop, never inside the taker of the text) after text or a carrier change.
  ClockTimer timer_;
  qsizetype sent_ = 0;
  bool running_ = true;
  bool quiet_ = false;  // ended by the user: no message
};
