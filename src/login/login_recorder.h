#pragma once

#include "login/login_step.h"

#include <QHash>
#include <QList>
#include <QString>

// What the login waits for before it sends a line, taken from the prompt line
// the host showed: the line trimmed, its last kPromptLength characters less
// the word the cut falls into, or, when the cut falls into the last word, all
// of that word up to kLongestPrompt characters, so a prompt is never cut short;
// then only what follows the last word with a digit in it, unless that is the
// last word: a count, a clock or a date on the prompt's line changes from call
// to call. Japanese text runs without blanks, so "、" and "。" end a word too.
inline constexpr qsizetype kPromptLength = 16;
inline constexpr qsizetype kLongestPrompt = 40;
QString waitTextOf(const QString& promptLine);

// The prompt asks for a password, a passphrase or a PIN, in English or Japanese,
// whatever the letter case and width ("ＰＡＳＳＷＯＲＤ", "ﾊﾟｽﾜｰﾄﾞ").
bool asksForSecret(const QString& promptLine);

// Watches a login the user does by hand and writes it down as steps, fed what
// the screen showed and what the user sent, with the time; no line, screen or
// store of its own.
//
// A line typed while the host did not echo it, or after a prompt that asks for
// a secret, is kept out of the steps: the step holds a key made from
// `secretKeyPrefix`, and the text is in secrets() for the caller to put into
// the secret store under that key.
//
// A step's limit is the usual one, or twice the time the host took to come
// up with the prompt if that was longer (as measured from the previous send:
// the user's typing time counts, which only makes the limit more generous),
// rounded up to a second and never beyond kLongestRecordedLimitMs.
class LoginRecorder {
 public:
  static constexpr int kLongestRecordedLimitMs = 300'000;

  LoginRecorder(QString secretKeyPrefix, qint64 start);

  // The user sent `sent` at `now`. `shown` is the screen's text up to the
  // cursor, at least its last line; `echoed` says whether what the user typed
  // appeared there (it is then taken off the prompt, as are the '*' a host
  // shows for a password).
  void lineSent(const QString& shown, const QString& sent, bool echoed, qint64 now);

  const QList<LoginStep>& steps() const { return steps_; }
  // Key to secret, for the secret store only.
  const QHash<QString, QString>& secrets() const { return secrets_; }

 private:
  QString secretKeyPrefix_;
  qint64 lastSend_;
  QList<LoginStep> steps_;
  QHash<QString, QString> secrets_;
};
