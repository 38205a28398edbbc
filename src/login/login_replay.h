#pragma once

#include "core/wait_rules.h"
#include "login/login_step.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The secret kept under a key, or nothing when the store has none.
using SecretLookup = std::function<std::optional<QString>(const QString& key)>;

// The keys of the steps' secrets that `lookup` does not have, each once, in
// the steps' order: the caller asks for them before it dials, once.
QStringList missingSecrets(const QList<LoginStep>& steps, const SecretLookup& lookup);

// "ログイン 2/4: 「Password:」を待っています"
QString loginProgressText(qsizetype number, qsizetype total, const QString& waitFor);

// The texts by which hosts commonly refuse a login (login(1), su and PAM in
// English and Japanese, BBSes): a replay that meets one has failed at once,
// rather than waiting out its step's limit for a prompt that will not come.
const QStringList& usualRefusalTexts();

// Why a replayed login stopped; loginFailureText() puts it in the user's words.
struct LoginFailure {
  enum class Code {
    Aborted,  // the user gave up
    CarrierLost,
    FailureText,  // the step's failure text came; `detail` is it
    Refused,      // one of the refusal texts came; `detail` is it
    HungUp,       // the wait was told to stop
    TimedOut,     // the step's text did not come within `detail` seconds
    ModemWord,    // the modem answered `detail` ("NO CARRIER")
  };
  Code code;
  qsizetype step;  // counted from 1
  qsizetype steps;
  QString waitFor;  // the step's text
  QString detail;

  // How the dialogue's own wait for the step's text would have ended: the
  // user's hang-up, the limit or the modem's word; a failure or refusal text,
  // which the dialogue does not watch, counts as an error.
  WaitResult waitResult() const;
};

// Runs recorded login steps against what the host sends, fed text and time;
// no clock, line or store of its own. Each step is one wait of the dialogue's
// own rules (WaitRules: its limit, lengthened while text keeps coming, and the
// modem's failure words) for the step's text, and its failure text and the
// login's refusal texts alongside; then the step's line is sent. Text that
// came after a step's text is the start of the next step's.
//
// The caller feeds what arrives, calls tick() after each feed and at
// nextDeadline(), and acts on each event tick() gives until it gives none.
class LoginReplay {
 public:
  struct Event {
    enum class Kind {
      // A step's text came: show `status` (unless empty), pause `pauseMs`
      // holding everything, then send `text` and a carriage return, unless
      // `line` is false; `secret` says not to show or log it.
      Send,
      NeedSecret,  // the store has nothing under the key `text`: ask the user, then supplySecret()
      Done,        // every step has sent its line
      Failed,      // `failure` says at which step and why; the call stays up
    };
    Kind kind;
    QString text;
    bool secret = false;
    std::optional<LoginFailure> failure{};
    QString status{};
    int pauseMs = 0;
    bool line = true;
  };

  // `refusals`: texts that end the login as failed at whichever step they come.
  LoginReplay(QList<LoginStep> steps, QStringList refusals, SecretLookup lookup, qint64 start);

  void feed(const QString& text, qint64 now);
  // The carrier is gone: the next tick fails the login.
  void carrierLost() { carrierLost_ = true; }
  // The user gave up: the next tick ends the login.
  void abort() { aborted_ = true; }
  // The user's answer to NeedSecret; the next tick sends it.
  void supplySecret(const QString& secret);

  std::optional<Event> tick(qint64 now);
  // When tick() must run again though nothing arrives; none while the user is asked or once ended.
  std::optional<qint64> nextDeadline() const;

  // What the progress area shows while the login runs; empty once it has ended.
  QString progressText() const;

  // The step waiting now (from 0), its text and its limit; the size of the
  // login once every step has sent its line.
  qsizetype stepIndex() const { return index_; }
  const LoginStep* waitingStep() const { return index_ < steps_.size() ? &steps_[index_] : nullptr; }
  // "未読" came during the running step's wait.
  bool unreadMail() const { return rules_ && rules_->unreadMail(); }
  // What came after the last step's text, once every step has sent its line:
  // the start of what the next wait of the dialogue must see.
  const QString& rest() const { return rest_; }

 private:
  void begin(qint64 now, const QString& carried);
  Event fail(LoginFailure::Code code, const QString& detail = QString());
  Event send(const QString& line, bool secret, qint64 now);
  int limitSeconds() const;

  QList<LoginStep> steps_;
  QStringList refusals_;
  SecretLookup lookup_;
  QHash<QString, QString> supplied_;
  qsizetype index_ = 0;
  std::optional<WaitRules> rules_;
  // What ends the step as failed: its failure text, then the refusals.
  struct Watch {
    QString text;
    LoginFailure::Code code;
    WaitRules rules;
  };
  std::vector<Watch> failures_;
  QString carried_;  // arrived after the step's text was found
  QString rest_;
  bool askingSecret_ = false;
  bool ended_ = false;
  bool carrierLost_ = false;
  bool aborted_ = false;
};
