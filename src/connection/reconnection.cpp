/*
 * Follows the calls reported through callStarted, callConnected and callEnded, and turns a lost
 * directory line into nothing, a question or a series of timed calls. mode_ says which of these is
 * under way, and dialling_ whether a call made here is still trying to connect; together they
 * decide what each report means. In automatic mode control goes round from countDown to dialNow to
 * tried and back, until a call connects, the backoff gives up or something calls end.
 */
#include "connection/reconnection.h"

#include "connection/wait_log.h"

#include <QPointer>

#include <utility>

namespace {

const QString kStop = QStringLiteral("中止");

}  // namespace

Reconnection::Reconnection(ReconnectParts parts, QObject* parent)
    : QObject(parent), p_(std::move(parts)), timer_(p_.clock) {
  timer_.setSingleShot(true);
  connect(&timer_, &ClockTimer::timeout, this, &Reconnection::countDown);
}

void Reconnection::callStarted() {
  // dialNow sets dialling_ before it dials, so its own call passes here, while a call from
  // elsewhere drops the question or the countdown.
  if (!dialling_) end();
}

void Reconnection::callConnected() {
  if (!dialling_) return;
  // From here on the end of this call is a lost line for callEnded to judge afresh, no longer a
  // failed try. The timer needs no stop, as dialNow has stopped it.
  dialling_ = false;
  backoff_.tried(ReconnectBackoff::Outcome::Connected, p_.clock.elapsedMs());
  qCDebug(lcWait) << "reconnection: the line is back";
  mode_ = Mode::None;
  p_.show({});
}

void Reconnection::callEnded(const CallSession& call, CallSession::End how) {
  // Must come before the test for a dropped directory call: a try that ends Busy would not pass it
  // and would leave dialling_ set.
  if (dialling_) return tried(how);
  if (how != CallSession::End::Dropped || call.kind() != CallSession::Kind::Directory) return;
  entry_ = call.entry();
  why_.clear();
  switch (entry_.reconnect) {
    case DirectoryEntry::Reconnect::Off:
      return;
    case DirectoryEntry::Reconnect::Ask:
      mode_ = Mode::Ask;
      return ask(QStringLiteral("「%1」との回線が切れました。").arg(entryTitle(entry_)));
    case DirectoryEntry::Reconnect::Automatic:
      mode_ = Mode::Automatic;
      // Each lost line gets a new backoff, so tries spent on an earlier loss do not count against
      // this one.
      backoff_ = ReconnectBackoff();
      backoff_.lineLost(p_.clock.elapsedMs());
      qCDebug(lcWait) << "reconnection: the line went, calls follow";
      p_.announce(QStringLiteral("「%1」との回線が切れました。自動でかけ直します。").arg(entryTitle(entry_)));
      return countDown();
  }
}

void Reconnection::ask(const QString& why) {
  const QString text = why + QStringLiteral("かけ直しますか？");
  p_.show({.text = text, .offerCall = true, .dismiss = QStringLiteral("閉じる")});
  p_.announce(text);
}

// Both the countdown's second and the try's deadline come here.
void Reconnection::countDown() {
  if (mode_ != Mode::Automatic) return;
  const qint64 now = p_.clock.elapsedMs();
  if (backoff_.tick(now)) return dialNow();
  const std::optional<int> left = backoff_.secondsLeft(now);
  const std::optional<qint64> next = backoff_.nextSecond(now);
  if (!left || !next) return end();
  const QString after =
      lastWords(backoff_.lastOutcome() == ReconnectBackoff::Outcome::Busy
                    ? QStringLiteral("「%1」はお話し中でした。").arg(entryTitle(entry_))
                    : QStringLiteral("「%1」との回線が切れています。").arg(entryTitle(entry_)));
  p_.show({.text = after + QStringLiteral("%1 秒後にかけ直します（%2）").arg(*left).arg(tryCount()),
           .dismiss = kStop});
  // The timer fires once, so each pass has to arm it again for the countdown to go on.
  timer_.startAt(*next);
}

// The try about to be made is added during the countdown, while a running one is already in
// tries(). With 2 tries made the countdown says 3, and the dial that follows, with tries() at 3,
// says 3 too.
QString Reconnection::tryCount() const {
  return QStringLiteral("%1/%2 回目").arg(backoff_.tries() + (dialling_ ? 0 : 1)).arg(backoff_.mostTries());
}

void Reconnection::callNow() {
  if (mode_ != Mode::Ask || dialling_) return;
  dialNow();
}

bool Reconnection::takeNotice(const QString& text) {
  if (mode_ == Mode::None) return false;
  why_ = text;
  // During a try the words are only kept, and tried shows them through lastWords once the call has
  // ended. Otherwise the end has been handled already and the bar is drawn again with them.
  if (dialling_) return true;
  if (mode_ == Mode::Ask) {
    ask(why_);
  } else {
    countDown();
  }
  return true;
}

void Reconnection::dialNow() {
  timer_.stop();
  dialling_ = true;
  why_.clear();
  p_.show({.text = QStringLiteral("「%1」にかけ直しています").arg(entryTitle(entry_)) +
                   (mode_ == Mode::Automatic ? QStringLiteral("（%1）").arg(tryCount()) : QString()),
           .dismiss = kStop});
  qCDebug(lcWait) << "reconnection: dialling, try" << backoff_.tries();
  // This object may be gone when dial returns, so alive is tested before a member is touched.
  // After true, dialling_ stays set until callConnected, callEnded or stop clears it; after false
  // no call went out, so it is cleared here.
  const QPointer<Reconnection> alive(this);
  const bool dialled = p_.dial(entry_);
  if (!alive || dialled) return;
  dialling_ = false;
  end();
}

// A try that did not connect: another after the next wait, or, asked, the question again.
void Reconnection::tried(CallSession::End how) {
  dialling_ = false;
  if (how == CallSession::End::Left) return end();
  const QString why = how == CallSession::End::Busy
                          ? QStringLiteral("「%1」はお話し中でした。").arg(entryTitle(entry_))
                          : QStringLiteral("「%1」に接続できませんでした。").arg(entryTitle(entry_));
  if (mode_ == Mode::Ask) return ask(lastWords(why));
  const qint64 now = p_.clock.elapsedMs();
  backoff_.tried(
      how == CallSession::End::Busy ? ReconnectBackoff::Outcome::Busy : ReconnectBackoff::Outcome::Failed,
      now);
  if (backoff_.phase() == ReconnectBackoff::Phase::GivenUp) {
    const QString text = QStringLiteral("「%1」に %2 回かけ直しましたが、つながりませんでした。")
                             .arg(entryTitle(entry_))
                             .arg(backoff_.tries());
    // Clears the bar and makes active() false before the final text goes to the status and the
    // screen reader.
    end();
    p_.setStatus(text);
    p_.announce(text);
    return;
  }
  countDown();
}

void Reconnection::stop() {
  if (mode_ == Mode::None) return;
  backoff_.userHungUp();
  // dialling_ and mode_ are reset before stopDial runs, so an end reported from inside it is not
  // taken for a failed try that calls for another.
  const bool wasDialling = std::exchange(dialling_, false);
  end();
  if (wasDialling) p_.stopDial();
}

void Reconnection::end() {
  timer_.stop();
  dialling_ = false;
  if (std::exchange(mode_, Mode::None) != Mode::None) p_.show({});
}
