/*
 * Turns each line a user sends into one login step. lineSent() finds the prompt line that was
 * answered, waitTextOf() shortens it to the text a replay waits for, and asksForSecret() helps
 * decide whether the line goes into the step or into secrets_. Calls must come in the order of
 * sending, on the clock that gave the constructor its start, because lastSend_ carries the time
 * from one send to the next.
 */
#include "login/login_recorder.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

bool endsWord(QChar c) { return c.isSpace() || c == u'、' || c == u'。'; }

// The prompt line the user answered: the last line, less what the user typed
// when it was echoed; the line above when the host moved to a new line after the prompt.
QString promptLineOf(const QString& shown, const QString& sent, bool echoed) {
  QStringList lines = shown.split(u'\n');
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  QString& last = lines.last();
  if (echoed && !sent.isEmpty()) {
    if (last.endsWith(sent)) {
      last.chop(sent.size());
    } else if (last.endsWith(QString(sent.size(), u'*'))) {
      last.chop(sent.size());
    }
  }
  while (lines.size() > 1 && lines.last().trimmed().isEmpty()) lines.removeLast();
  return lines.last();
}

}  // namespace

QString waitTextOf(const QString& promptLine) {
  const QString line = promptLine.trimmed();
  qsizetype start = std::max<qsizetype>(0, line.size() - kPromptLength);
  // "Please enter your login:" has 24 characters, so the cut at 8 falls inside "enter"; start
  // moves on to the blank at 12 and "your login:" remains.
  if (start > 0 && !endsWord(line[start - 1])) {
    qsizetype next = start;
    while (next < line.size() && !endsWord(line[next])) ++next;
    if (next < line.size()) {
      start = next;
    } else {
      while (start > 0 && !endsWord(line[start - 1])) --start;
      start = std::max(start, line.size() - kLongestPrompt);
    }
  }
  // Past the last word before the final one that holds a digit.
  qsizetype lastWordStart = line.size();
  while (lastWordStart > start && !endsWord(line[lastWordStart - 1])) --lastWordStart;
  // In "12:34 login:" the last word starts at 6 and the nearest digit before it is the 4, so only
  // "login:" is kept.
  for (qsizetype i = lastWordStart; i > start; --i) {
    if (line[i - 1].isDigit()) {
      start = i;
      while (start < lastWordStart && !endsWord(line[start])) ++start;
      break;
    }
  }
  while (start < line.size() && endsWord(line[start])) ++start;
  return line.mid(start);
}

bool asksForSecret(const QString& promptLine) {
  // The guards around "pin" keep words such as "shopping" from matching.
  static const QRegularExpression words(
      QStringLiteral("password|passwd|passphrase|パスワード|暗証番号|(?<![a-z])pin(?![a-z])"));
  return words.match(promptLine.normalized(QString::NormalizationForm_KC).toCaseFolded()).hasMatch();
}

LoginRecorder::LoginRecorder(QString secretKeyPrefix, qint64 start)
    : secretKeyPrefix_(std::move(secretKeyPrefix)), lastSend_(start) {}

void LoginRecorder::lineSent(const QString& shown, const QString& sent, bool echoed, qint64 now) {
  const QString prompt = promptLineOf(shown, sent, echoed);
  LoginStep step;
  step.waitFor = waitTextOf(prompt);
  const qint64 took = now - lastSend_;
  lastSend_ = now;
  // A prompt that took 40,300 ms gives 80,600, rounded up to 81,000 if that exceeds the usual
  // limit.
  if (2 * took > step.limitMs)
    step.limitMs =
        static_cast<int>(std::min<qint64>((2 * took + 999) / 1000 * 1000, kLongestRecordedLimitMs));
  // An empty line is never a secret, even at a password prompt.
  if (!sent.isEmpty() && (!echoed || asksForSecret(prompt))) {
    // The number is the step's place from 1, so keys within a recording differ.
    step.secretKey = secretKeyPrefix_ + u'-' + QString::number(steps_.size() + 1);
    secrets_.insert(step.secretKey, sent);
  } else {
    step.send = sent;
  }
  steps_.append(step);
}
