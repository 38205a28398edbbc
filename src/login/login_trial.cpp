/*
 * Tries a login's steps against the text of a recorded call, with nothing sent on a line.
 * tryLogin() finds the call, reads its byte range from the log in blocks and feeds them to a
 * LoginTrial, which cuts them into pieces, times each by the bytes so far and hands the decoded
 * text to the replay. The replay's events fill in one result per step, with context cut from a
 * sliding window of recent text. The bytes must come in order, and end() after the last of them,
 * so that a step still waiting is run on to its limit.
 */
#include "login/login_trial.h"

#include "core/modem_words.h"
#include "core/regular_file.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kReadSize = 64 * 1024;

// The stand-in for every secret: the trial sends nothing anywhere, and the store is never asked.
std::optional<QString> standIn(const QString&) { return QString(); }

// The constructor adds kContext to this for the window's size: with a longest text of 20
// characters, 100 are kept from before each new piece, so a text split between two pieces is still
// found whole.
qsizetype longestText(const QList<LoginStep>& steps, const QStringList& refusals) {
  qsizetype longest = 0;
  for (const LoginStep& step : steps)
    longest = std::max({longest, step.waitFor.size(), step.failureText.size()});
  for (const QString& text : refusals) longest = std::max(longest, text.size());
  // The modem's failure words among them.
  for (const ResultWord& word : resultWords()) longest = std::max<qsizetype>(longest, qstrlen(word.word));
  return longest;
}

}  // namespace

// steps_ is declared before replay_, so it has its copy before the parameter is moved from; the
// initialisers after that must read steps_, not `steps`.
LoginTrial::LoginTrial(QList<LoginStep> steps, QStringList refusals, TextEncoding encoding)
    : steps_(steps),
      replay_(std::move(steps), refusals, standIn, 0),
      decoder_(makeTextDecoder(encoding)),
      results_(steps_.size()),
      keep_(kContext + longestText(steps_, refusals)) {
  // Time 0, before any byte: a first step that waits for nothing sends here.
  run(0);
}

void LoginTrial::feed(const QByteArray& bytes) {
  qsizetype from = 0;
  while (!done() && from < bytes.size()) {
    const qsizetype lineEnd = bytes.indexOf('\n', from);
    const qsizetype upTo = lineEnd < 0 ? bytes.size() : lineEnd + 1;
    // With 4000 bytes held and a 200-byte line coming, 96 are taken, the piece goes out at 4096,
    // and the other 104 begin the next one.
    const qsizetype taken = std::min(upTo - from, kLongestPiece - partial_.size());
    partial_.append(bytes.constData() + from, taken);
    from += taken;
    if (partial_.size() == kLongestPiece || (lineEnd >= 0 && from == lineEnd + 1))
      piece(std::exchange(partial_, {}));
  }
}

void LoginTrial::end(bool carrierLost) {
  if (!partial_.isEmpty()) piece(std::exchange(partial_, {}));
  if (over_) return;
  // The loss is told at the present time, before the loop below moves on to later deadlines, so it
  // decides the outcome ahead of a limit not yet met.
  if (carrierLost) {
    replay_.carrierLost();
    run(now_);
  }
  for (std::optional<qint64> due = replay_.nextDeadline(); !over_ && due; due = replay_.nextDeadline())
    run(*due);
}

// The piece has come once its last byte has; the deadlines before it come first.
void LoginTrial::piece(const QByteArray& bytes) {
  bytes_ += bytes.size();
  // Worked out from the total, so rounding does not add up: 576 bytes give 100 ms, 5760 give 1000.
  const qint64 at = bytes_ * 1000 / kBytesPerSecond;
  for (std::optional<qint64> due = replay_.nextDeadline(); !over_ && due && *due <= at;
       due = replay_.nextDeadline())
    run(*due);
  const QString text = decoder_->decode(bytes);
  // Done before place() can add a step for this piece: place() already cuts from a window holding
  // this text, which would otherwise be added twice.
  for (const qsizetype index : std::as_const(filling_)) {
    QString& after = results_[index].after;
    after += text.left(kContext - after.size());
  }
  filling_.removeIf([this](qsizetype index) { return results_[index].after.size() >= kContext; });
  if (over_) return;
  if (window_.size() > keep_) {
    windowStart_ += window_.size() - keep_;
    window_ = window_.right(keep_);
  }
  // The window gets the text before the replay does, because take() looks there for whatever the
  // replay matched.
  window_ += text;
  replay_.feed(text, at);
  run(at);
}

void LoginTrial::run(qint64 now) {
  now_ = std::max(now_, now);
  while (!over_) {
    const std::optional<LoginReplay::Event> event = replay_.tick(now);
    if (!event) return;
    take(*event);
  }
}

void LoginTrial::take(const LoginReplay::Event& event) {
  using Kind = LoginReplay::Event::Kind;
  if (event.kind == Kind::Send) {
    TrialStep& result = results_[index_];
    const QString& waitFor = steps_[index_].waitFor;
    result.secret = event.secret;
    if (!event.secret) result.sent = event.text;
    if (waitFor.isEmpty()) {
      result.outcome = TrialStep::Outcome::SentAtOnce;
    } else {
      result.outcome = TrialStep::Outcome::Matched;
      const qsizetype end = place(index_, waitFor);
      // Counted from the call's start, so it outlives trimming: windowStart_ 500 and an end at 30
      // give 530, and the next step's search begins there.
      stepStart_ = windowStart_ + (end < 0 ? window_.size() : end);
    }
    ++index_;
  } else if (event.kind == Kind::Done) {
    loggedIn_ = true;
    over_ = true;
  } else if (event.kind == Kind::Failed) {
    const LoginFailure& failure = *event.failure;
    const qsizetype index = failure.step - 1;
    TrialStep& result = results_[index];
    result.failure = failure;
    result.outcome =
        failure.code == LoginFailure::Code::TimedOut ? TrialStep::Outcome::Waits : TrialStep::Outcome::Fails;
    const bool shown = failure.code != LoginFailure::Code::TimedOut &&
                       failure.code != LoginFailure::Code::CarrierLost && !failure.detail.isEmpty() &&
                       place(index, failure.detail) >= 0;
    if (!shown) showLast(index);
    over_ = true;
  }
}

qsizetype LoginTrial::place(qsizetype index, const QString& text) {
  const qsizetype at = window_.indexOf(text, std::max<qint64>(0, stepStart_ - windowStart_));
  if (at < 0) return -1;
  TrialStep& result = results_[index];
  const qsizetype from = std::max<qsizetype>(0, at - kContext);
  result.before = window_.mid(from, at - from);
  result.found = window_.mid(at, text.size());
  result.after = window_.mid(at + text.size(), kContext);
  if (result.after.size() < kContext) filling_.append(index);
  return at + text.size();
}

void LoginTrial::showLast(qsizetype index) { results_[index].before = window_.right(kContext); }

Trial tryLogin(const QString& logFolder, const DirectoryEntry& entry) {
  Trial trial{.found = findLastCall(logFolder, entry), .steps = {}};
  if (trial.found.file.isEmpty()) return trial;
  LoginTrial run(entry.steps, refusalTextsOf(entry), entry.target.textEncoding());
  const LoggedCall& call = trial.found.call;
  QFile file;
  trial.problem = openRegularFile(file, trial.found.file);
  if (trial.problem.isEmpty() && !file.seek(call.begin)) trial.problem = file.errorString();
  qint64 left = call.end - call.begin;
  while (trial.problem.isEmpty() && left > 0 && !run.done()) {
    const QByteArray bytes = file.read(std::min(left, kReadSize));
    if (bytes.isEmpty()) {
      trial.problem = file.error() != QFileDevice::NoError ? file.errorString()
                                                           : QStringLiteral("記録が途中で短くなりました");
      break;
    }
    run.feed(bytes);
    left -= bytes.size();
  }
  // Skipped after a read problem, so that a log cut short is not taken for a host that fell
  // silent.
  if (trial.problem.isEmpty()) run.end(call.how == LoggedCall::End::CarrierLost);
  trial.steps = run.steps();
  trial.loggedIn = run.loggedIn();
  return trial;
}
