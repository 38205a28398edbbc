#include "netmodem/login_replay.h"

#include <utility>

namespace {

QString stoppedAt(qsizetype number, qsizetype total) {
  return QStringLiteral("ログイン %1/%2 で止まりました: ").arg(number).arg(total);
}

}  // namespace

QStringList missingSecrets(const QList<LoginStep>& steps, const SecretLookup& lookup) {
  QStringList missing;
  for (const LoginStep& step : steps) {
    if (step.isSecret() && !missing.contains(step.secretKey) && !lookup(step.secretKey))
      missing.append(step.secretKey);
  }
  return missing;
}

QString loginProgressText(qsizetype number, qsizetype total, const QString& waitFor) {
  return QStringLiteral("ログイン %1/%2: 「%3」を待っています").arg(number).arg(total).arg(waitFor);
}

LoginReplay::LoginReplay(QList<LoginStep> steps, SecretLookup lookup, qint64 start)
    : steps_(std::move(steps)), lookup_(std::move(lookup)) {
  begin(start, QString());
}

// The wait's rules count whole seconds, as the dialogue's waits do; a limit is never shortened.
int LoginReplay::limitSeconds() const { return (steps_[index_].limitMs + 999) / 1000; }

void LoginReplay::begin(qint64 now, const QString& carried) {
  rules_.reset();
  failure_.reset();
  carried_.clear();
  if (index_ >= steps_.size()) return;
  const LoginStep& step = steps_[index_];
  rules_.emplace(step.waitFor, limitSeconds(), now);
  if (!step.failureText.isEmpty()) failure_.emplace(step.failureText, limitSeconds(), now);
  feed(carried, now);
}

void LoginReplay::feed(const QString& text, qint64 now) {
  if (ended_ || text.isEmpty()) return;
  if (!rules_ || rules_->tick(now)) {
    carried_ += text;
    return;
  }
  rules_->feed(text, now);
  if (failure_) failure_->feed(text, now);
}

void LoginReplay::supplySecret(const QString& secret) {
  if (!askingSecret_) return;
  supplied_.insert(steps_[index_].secretKey, secret);
}

std::optional<LoginReplay::Event> LoginReplay::tick(qint64 now) {
  if (ended_) return std::nullopt;
  if (index_ >= steps_.size()) {
    ended_ = true;
    return Event{Event::Kind::Done, QString()};
  }
  const LoginStep& step = steps_[index_];
  if (aborted_) {
    ended_ = true;
    return Event{Event::Kind::Failed,
                 QStringLiteral("ログイン %1/%2 を取りやめました").arg(index_ + 1).arg(steps_.size())};
  }
  if (carrierLost_) return fail(QStringLiteral("「%1」を待つうちに回線が切れました").arg(step.waitFor));
  if (askingSecret_) {
    const auto it = supplied_.constFind(step.secretKey);
    if (it == supplied_.constEnd()) return std::nullopt;
    askingSecret_ = false;
    return send(*it, true, now);
  }
  const std::optional<WaitResult> result = step.waitFor.isEmpty() ? WaitResult::Found : rules_->tick(now);
  // The failure text counts unless it came after the step's text, in the same piece.
  if (failure_ && failure_->tick(now) == WaitResult::Found &&
      !(result == WaitResult::Found && rules_->rest().contains(step.failureText)))
    return fail(QStringLiteral("「%1」を待つうちに「%2」が来ました").arg(step.waitFor, step.failureText));
  if (!result) return std::nullopt;
  switch (*result) {
    case WaitResult::Found:
      break;
    case WaitResult::HangUp:
      return fail(QStringLiteral("「%1」を待つうちに止められました").arg(step.waitFor));
    case WaitResult::TimedOut:
      return fail(
          QStringLiteral("「%1」が %2 秒のうちに来ませんでした").arg(step.waitFor).arg(limitSeconds()));
    case WaitResult::Error:
    case WaitResult::Busy:
    case WaitResult::NoCarrier:
    case WaitResult::NoDialTone:
      return fail(QStringLiteral("「%1」を待つうちにモデムが「%2」と答えました")
                      .arg(step.waitFor, failureWordOf(*result)));
  }
  if (!step.isSecret()) return send(step.send, false, now);
  if (const auto it = supplied_.constFind(step.secretKey); it != supplied_.constEnd())
    return send(*it, true, now);
  if (const std::optional<QString> secret = lookup_(step.secretKey)) return send(*secret, true, now);
  askingSecret_ = true;
  return Event{Event::Kind::NeedSecret, step.secretKey};
}

LoginReplay::Event LoginReplay::send(const QString& line, bool secret, qint64 now) {
  const QString carried = (rules_ ? rules_->rest() : QString()) + carried_;
  ++index_;
  begin(now, carried);
  return Event{Event::Kind::Send, line, secret};
}

LoginReplay::Event LoginReplay::fail(const QString& why) {
  ended_ = true;
  return Event{Event::Kind::Failed, stoppedAt(index_ + 1, steps_.size()) + why};
}

std::optional<qint64> LoginReplay::nextDeadline() const {
  if (ended_ || askingSecret_ || !rules_) return std::nullopt;
  return rules_->nextDeadline();
}

QString LoginReplay::progressText() const {
  if (ended_ || index_ >= steps_.size()) return QString();
  return loginProgressText(index_ + 1, steps_.size(), steps_[index_].waitFor);
}
