#pragma once

#include "login/login_recorder.h"
#include "login/login_step.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Comm;
class SecretStore;

// A login the user does by hand on a call, written down as it goes: each
// line typed on the screen (up to Enter) becomes a step that waits for the
// prompt the screen showed then. Whether the host echoed the line is judged
// from what it sent back after the line's first key: a line that never came
// back (the host's echo is off, or had not come yet) is taken for a secret.
// Keys still go to the host as they are; this only watches.
class LoginRecording : public QObject {
  Q_OBJECT

 public:
  // `secretKeyPrefix` names the entry's secrets in the store (see LoginRecorder).
  LoginRecording(Comm& comm, const QString& secretKeyPrefix, QObject* parent = nullptr);

  struct Recorded {
    QList<LoginStep> steps;
    // Keys whose secret the store would not keep: the login asks for them when it runs.
    QStringList notKept;
  };
  // Ends the recording. The secrets go to `store` and nowhere else; the steps
  // hold only their keys. A line typed but not yet sent with Enter is left out.
  Recorded finish(SecretStore& store);

  qsizetype stepCount() const { return recorder_.steps().size(); }

 private:
  void typed(const QByteArray& bytes);
  void lineEnded();
  QString shownText() const;

  Comm& comm_;
  LoginRecorder recorder_;
  QString line_;          // typed since the last Enter, as edited with backspace
  QString since_;         // received since the line's first key
  bool inLine_ = false;   // a key of the line has been typed
  bool afterCr_ = false;  // a line feed right after Enter belongs to it
  bool finished_ = false;
};
