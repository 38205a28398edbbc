#pragma once

#include "core/call_marks.h"
#include "core/clock.h"
#include "core/modem_words.h"
#include "login/directory.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Comm;
class Dialogs;
class LoginRecording;
class LoginReplayRun;
class QWidget;
class SecretStore;

// What a call reaches outside the component: the window's presentations of
// it and its status, the boxes, the secret store and the phone book.
struct CallParts {
  Comm& comm;
  SecretStore& secrets;
  Dialogs& dialogs;
  QWidget* window;   // the owner of the boxes
  QString bookPath;  // phonebook.ini
  // The progress area beside the status panels: what the call's login does; empty hides it.
  std::function<void(const QString& text)> showProgress;
  // The status panel's message.
  std::function<void(const QString& text)> setStatus;
  // Shows the recorded entry under `title` to be edited until the user saves
  // it through `save` (empty: saved; else why not) or gives up; true when saved.
  using Save = std::function<QString(const DirectoryEntry& changed)>;
  std::function<bool(const DirectoryEntry& recorded, const QString& title, const Save& save)> editRecorded;
  // A recording began (true) or ended: "記録終了" is offered only while one runs.
  std::function<void(bool recording)> showRecording;
  std::function<void()> showDialing;
  std::function<void()> showConnected;
  std::function<void()> showOffline;
};

// One call of the line, from its dial (or, for one nobody dialled, its
// carrier) to its end: what was dialled, the login that runs on it, the state
// the window shows for it. The service's own call, a call from the dialing
// directory, one typed in the terminal and one nobody dialled are the same
// kind of object with a different login: the service's runs in the
// dialogue's own procedure (the window follows that procedure), an entry's
// recorded login is replayed once the carrier is up, or the login the user
// does by hand is written down until "記録終了" (or the end of the call) and
// shown in the entry's step table to be saved into phonebook.ini.
//
// Nothing here holds the line or the keyboard: a key the user types while a
// login runs ends it, and during a dial from the directory it hands the
// modem back to the user. While a procedure of the line runs (a hang-up,
// BYE), the window's state is that procedure's, not the call's.
class CallSession : public QObject {
  Q_OBJECT

 public:
  enum class Kind { Service, Directory, Typed, Answered };
  enum class Login { None, Replay, Record };
  // How a call ended by itself (a line let go by the program, retire(), is no such end).
  enum class End {
    Dropped,      // the carrier went without the user asking
    Busy,         // the dial was answered BUSY
    NotReached,   // the dial failed otherwise, or brought no carrier in time
    LoginFailed,  // the carrier went after the call's login had failed at a step
    Left,         // the user took over the dial, or hung up
  };

  // How the call gets at what is outside it; `lineBusy` says a procedure of the
  // line keeps the window's state, `whenLineSettles` runs work that opens a
  // window once no hang-up holds the line.
  struct Context {
    CallParts& parts;
    std::function<bool()> lineBusy;
    std::function<void(std::function<void()>)> whenLineSettles;
  };

  static constexpr int kDialLimitMs = 120'000;

  // The call dialled, or come up: the directory's shows the busy state
  // until its carrier comes; one nobody dialled, up already, the connected one.
  // `dialled` is what went to the modem (or the address), for the day's call marks.
  CallSession(Context context, Kind kind, std::optional<DirectoryEntry> entry = {}, Login login = Login::None,
              QString dialled = {}, QObject* parent = nullptr);
  ~CallSession() override;

  Kind kind() const { return kind_; }
  // The directory entry dialled; an empty one for other calls.
  const DirectoryEntry& entry() const { return entry_; }
  // The call's carrier is up.
  bool up() const { return up_; }
  // A call the program did not dial itself is up: the window shows it connected.
  bool connectedCall() const { return up_ && kind_ != Kind::Service; }

  // "記録終了": the steps written down so far are offered for saving.
  void finishRecording();
  bool recording() const { return recording_ != nullptr; }
  // The user hangs up: a running login ends without a message, a dial is given up.
  void abort();
  // The line is being let go (hung up, or another call dialled over this
  // one): nothing more is shown for it; a recording still offered once the
  // line has settled; then it goes.
  void retire();

 Q_SIGNALS:
  // The carrier came up.
  void connected();
  // The carrier went, or a dial that never brought one ended.
  void ended(CallSession::End how);

 private:
  enum class Stage { Idle, Dialling, Running };

  void carrierChanged();
  bool shown() const;
  void showUp();
  void modemText(const QString& text);
  void startLogin();
  void dialEnded(const QString& why, End how);
  End endOfLine() const;
  void mark(CallMarks::What what, const QString& detail = {});
  void showRecordingProgress();
  void offerRecorded(QList<LoginStep> steps, const QStringList& notKept);
  QString saveEntry(const DirectoryEntry& changed);
  void forgetSecrets(const QList<LoginStep>& recorded, const QList<LoginStep>& kept);
  void tell(const QString& text);
  void stop();
  void goWhenDone();

  Context c_;
  CallParts& p_;
  Kind kind_;
  DirectoryEntry entry_;
  Login login_;
  Stage stage_ = Stage::Idle;
  bool up_ = false;
  bool retired_ = false;
  bool hungUp_ = false;
  bool loginFailed_ = false;
  QString dialled_;
  ClockTimer dialLimit_;
  ByteLineSplitter modemLines_;
  QPointer<LoginReplayRun> replay_;
  LoginRecording* recording_ = nullptr;
};
