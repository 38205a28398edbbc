#pragma once

#include "core/text_decoder.h"
#include "core/text_encoding.h"
#include "login/call_log.h"
#include "login/directory.h"
#include "login/login_replay.h"
#include "login/login_step.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// How one step of a login fared when tried against a recorded call.
struct TrialStep {
  enum class Outcome {
    NotReached,  // a step before it stopped the login
    Matched,     // its text came (`found`, between `before` and `after`); its line went
    SentAtOnce,  // it waits for nothing; its line went
    Waits,  // its text did not come: the login would wait out its limit; `before` is what the host showed
            // last
    Fails,  // `failure` says why: its failure text or a refusal text or a modem word
            // (`found`, in its context), or the call's end (`before`: what the host showed last)
  };
  Outcome outcome = Outcome::NotReached;
  bool secret = false;  // its line is a secret, which the trial never reads; `sent` is empty
  QString sent{};
  QString before{};
  QString found{};
  QString after{};
  std::optional<LoginFailure> failure{};  // Waits (TimedOut) and Fails
};

// A login's steps run offline against the text of a call the log recorded,
// by the live login's own engine (LoginReplay on WaitRules) and its refusal
// texts; fed the call's bytes as the log holds them, in the call's encoding.
//
// The log holds no times, so time is made from the bytes: the text comes as
// it would at kBytesPerSecond (57600 bit/s, ten bits a byte, the port's
// usual speed), one line at a time (a piece ends at a line feed, or after
// kLongestPiece bytes), with no pause anywhere; each step's wait starts when
// the step before it sent its line, and the host's answer follows at once.
// So a limit is met only where it would be met on a line that never pauses:
// a step's text that came later than its limit on the recorded call is still
// found here. Once the call's text has run out, time goes on with nothing
// arriving: a step still waiting then meets its limit, as it would on a call
// that stays up and silent, and the trial says it would wait. A call that
// ended with the modem's NO CARRIER loses its carrier right after its text.
//
// A secret step's secret is never looked up: a stand-in takes its place, and
// the step's result only says that a secret went.
class LoginTrial {
 public:
  static constexpr qint64 kBytesPerSecond = 5760;
  static constexpr qsizetype kLongestPiece = 4096;
  // How much text each side of a found text is kept, and of what the host showed last.
  static constexpr qsizetype kContext = 80;

  LoginTrial(QList<LoginStep> steps, QStringList refusals, TextEncoding encoding);

  // The call's bytes, in order, from its CONNECT line on.
  void feed(const QByteArray& bytes);
  // The call's text has ended; `carrierLost`: with the modem's NO CARRIER.
  void end(bool carrierLost);

  // The login has ended: more of the call's text changes no step's outcome.
  bool over() const { return over_; }
  // Nor the text shown after where a step matched or failed: the rest of the call is not wanted.
  bool done() const { return over_ && filling_.isEmpty(); }
  bool loggedIn() const { return loggedIn_; }
  const QList<TrialStep>& steps() const { return results_; }

 private:
  void piece(const QByteArray& bytes);
  void run(qint64 now);
  void take(const LoginReplay::Event& event);
  // Where `text` first came since the running step began, with its context, into the step's
  // result; the window's index just after it, or -1 when it is not in sight.
  qsizetype place(qsizetype index, const QString& text);
  void showLast(qsizetype index);

  QList<LoginStep> steps_;
  LoginReplay replay_;
  std::unique_ptr<TextDecoder> decoder_;
  QList<TrialStep> results_;
  QByteArray partial_;  // a piece not ended yet
  qint64 bytes_ = 0;
  qint64 now_ = 0;
  // The call's latest text, enough of it that whatever the replay decides on
  // in a piece is in sight with its context; `windowStart_` counts the
  // characters that came before it.
  QString window_;
  qint64 windowStart_ = 0;
  qsizetype keep_ = 0;
  qint64 stepStart_ = 0;      // where the running step's text begins, counted as windowStart_
  QList<qsizetype> filling_;  // steps whose `after` is still short
  qsizetype index_ = 0;
  bool loggedIn_ = false;
  bool over_ = false;
};

// An entry's steps (and its refusal texts) tried against the last call to
// its host in the logs of `logFolder` (findLastCall()), in its encoding.
struct Trial {
  FoundCall found;         // found.file empty: no log holds a call to the host
  QList<TrialStep> steps;  // empty when no call was found
  bool loggedIn = false;
  // The call's log could not be read to the call's end; the steps after what was read did not run.
  QString problem{};
};
Trial tryLogin(const QString& logFolder, const DirectoryEntry& entry);
