#pragma once

#include "core/clock.h"
#include "core/modem_words.h"
#include "login/directory.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Comm;
class Dialogs;
class LoginRecording;
class LoginReplayRun;
class QWidget;
class SecretStore;

// What a call from the dialing directory reaches outside the component.
struct DirectoryCallParts {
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
  // The window's state while the dial is out, and the line's own once it failed.
  std::function<void()> showDialing;
  std::function<void()> showLineState;
  // Runs work that opens a window from the event loop, once the line has settled.
  std::function<void(std::function<void()>)> whenLineSettles;
};

// A call dialled from the dialing directory, from its dial to the end of its
// login. Once the carrier is up, the entry's recorded login runs; or, when
// the user asked to record, the login the user does by hand is written down
// until "記録終了" (or the end of the call), then shown in the entry's step
// table to be edited and saved into phonebook.ini. The call belongs to the
// network modem as one the user dialled: nothing here holds the line or the
// keyboard, and a key the user types while a login runs ends it.
class DirectoryCall : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Replay, Record };

  explicit DirectoryCall(DirectoryCallParts parts, QObject* parent = nullptr);
  ~DirectoryCall() override;

  // The dial of `entry` has gone out: the window is busy until the carrier
  // comes up. A modem's word that the call failed, or no carrier within
  // kDialLimitMs, ends it with the word beside the status panels and the
  // window offline again; a key the user types ends it quietly (the user
  // has taken over the modem).
  void begin(const DirectoryEntry& entry, Mode mode);
  // "記録終了": the steps written down so far are offered for saving.
  void finishRecording();
  // The user hangs up: a running login ends without a message.
  void abort();

  bool recording() const { return recording_ != nullptr; }

  static constexpr int kDialLimitMs = 120'000;

 private:
  enum class Stage { Idle, Dialling, Running };

  void carrierChanged();
  void modemText(const QString& text);
  void startLogin();
  void dialEnded(const QString& why);
  void showRecordingProgress();
  void offerRecorded(QList<LoginStep> steps, const QStringList& notKept);
  QString saveEntry(const DirectoryEntry& changed);
  void forgetSecrets(const QList<LoginStep>& recorded, const QList<LoginStep>& kept);
  void tell(const QString& text);
  void stop();

  DirectoryCallParts p_;
  DirectoryEntry entry_;
  Mode mode_ = Mode::Replay;
  Stage stage_ = Stage::Idle;
  ClockTimer dialLimit_;
  ByteLineSplitter modemLines_;
  QPointer<LoginReplayRun> replay_;
  LoginRecording* recording_ = nullptr;
};
