/*
 * Plays login steps one wait at a time. begin() sets up the rules for the step at index_ and the
 * watches for its failure texts, feed() hands them what arrives, and tick() judges them and gives
 * at most one event. When a step's text is found, send() moves index_ on and starts the next wait
 * with the text left over. Once ended_ is set, by Done or by a failure, feed() and tick() do
 * nothing more.
 */
#include "login/login_replay.h"

#include <utility>

QStringList missingSecrets(const QList<LoginStep>& steps, const SecretLookup& lookup) {
  QStringList missing;
  for (const LoginStep& step : steps) {
    if (step.isSecret() && !missing.contains(step.secretKey) && !lookup(step.secretKey))
      missing.append(step.secretKey);
  }
  return missing;
}

QString loginProgressText(qsizetype number, qsizetype total, const QString& waitFor) {
  // waitFor goes in last, so a "%1" within the host's prompt is not taken for a place to fill.
  return QStringLiteral("ログイン %1/%2: 「%3」を待っています").arg(number).arg(total).arg(waitFor);
}

const QStringList& usualRefusalTexts() {
  static const QStringList texts{
      QStringLiteral("Login incorrect"),       QStringLiteral("Permission denied"),
      QStringLiteral("Authentication failed"), QStringLiteral("Authentication failure"),
      QStringLiteral("Access denied"),         QStringLiteral("Incorrect password"),
      QStringLiteral("Invalid password"),      QStringLiteral("ログインが違います"),
      QStringLiteral("認証に失敗しました"),    QStringLiteral("認証失敗"),
      QStringLiteral("パスワードが違います"),  QStringLiteral("パスワードが正しくありません"),
  };
  return texts;
}

WaitResult LoginFailure::waitResult() const {
  switch (code) {
    case Code::Aborted:
    case Code::HungUp:
      return WaitResult::HangUp;
    case Code::TimedOut:
      return WaitResult::TimedOut;
    case Code::CarrierLost:
      return WaitResult::NoCarrier;
    case Code::ModemWord:
      // The failure holds the modem's word only as text, so it is turned back into its result by
      // comparing it with each word tick() can have stored.
      for (const WaitResult word :
           {WaitResult::Error, WaitResult::Busy, WaitResult::NoCarrier, WaitResult::NoDialTone})
        if (failureWordOf(word) == detail) return word;
      return WaitResult::Error;
    case Code::FailureText:
    case Code::Refused:
      return WaitResult::Error;
  }
  return WaitResult::Error;
}

LoginReplay::LoginReplay(QList<LoginStep> steps, QStringList refusals, SecretLookup lookup, qint64 start)
    : steps_(std::move(steps)), refusals_(std::move(refusals)), lookup_(std::move(lookup)) {
  // Must come before begin(), which makes a watch of every text left in the list.
  refusals_.removeAll(QString());
  begin(start, QString());
}

// The wait's rules count whole seconds, as the dialogue's waits do; a limit is never shortened.
int LoginReplay::limitSeconds() const { return (steps_[index_].limitMs + 999) / 1000; }

void LoginReplay::begin(qint64 now, const QString& carried) {
  rules_.reset();
  failures_.clear();
  carried_.clear();
  // Past the last step no rules are set, so the next tick() gives Done; an empty list of steps
  // gets here from the constructor.
  if (index_ >= steps_.size()) {
    rest_ = carried;
    return;
  }
  const LoginStep& step = steps_[index_];
  rules_.emplace(step.waitFor, limitSeconds(), now);
  if (!step.failureText.isEmpty())
    failures_.push_back({step.failureText, LoginFailure::Code::FailureText,
                         WaitRules(step.failureText, limitSeconds(), now)});
  for (const QString& text : refusals_)
    failures_.push_back({text, LoginFailure::Code::Refused, WaitRules(text, limitSeconds(), now)});
  // One piece may hold this step's prompt already, or a refusal, so the leftover is fed only after
  // the rules and all watches exist.
  feed(carried, now);
}

void LoginReplay::feed(const QString& text, qint64 now) {
  if (ended_ || text.isEmpty()) return;
  // As the dialogue's own waits: text taken before the step's end is told counts, however late.
  if (!rules_ || rules_->decided()) {
    // Held until send() passes it to the next step, for example while the user is being asked for
    // a secret.
    carried_ += text;
    return;
  }
  rules_->feed(text, now);
  for (Watch& watch : failures_) watch.rules.feed(text, now);
}

void LoginReplay::supplySecret(const QString& secret) {
  if (!askingSecret_) return;
  // Kept by key, so a later step with the same key is answered without asking again.
  supplied_.insert(steps_[index_].secretKey, secret);
}

std::optional<LoginReplay::Event> LoginReplay::tick(qint64 now) {
  if (ended_) return std::nullopt;
  // Comes before the abort and carrier checks: a carrier lost after the last line was sent still
  // ends as Done. It also guarantees that index_ is valid below.
  if (index_ >= steps_.size()) {
    ended_ = true;
    return Event{Event::Kind::Done, QString()};
  }
  const LoginStep& step = steps_[index_];
  if (aborted_) return fail(LoginFailure::Code::Aborted);
  if (carrierLost_) return fail(LoginFailure::Code::CarrierLost);
  // While the user is asked, neither limits nor failure texts are judged; only an abort or a lost
  // carrier ends the login.
  if (askingSecret_) {
    const auto it = supplied_.constFind(step.secretKey);
    if (it == supplied_.constEnd()) return std::nullopt;
    askingSecret_ = false;
    return send(*it, true, now);
  }
  // A step with no text to wait for is found at once, though its failure watches are still
  // checked.
  const std::optional<WaitResult> result = step.waitFor.isEmpty() ? WaitResult::Found : rules_->tick(now);
  // A failure counts unless it came after the step's text, in the same piece.
  for (const Watch& watch : failures_) {
    // With "Password:" awaited, "Login incorrect" followed by "Password:" fails here. In the
    // opposite order it is in rest(), so the line is sent and the next step's refusal watches get
    // the text.
    if (watch.rules.tick(now) == WaitResult::Found &&
        !(result == WaitResult::Found && rules_->rest().contains(watch.text)))
      return fail(watch.code, watch.text);
  }
  // Returning only now lets a failure text end the step while its own text is still awaited.
  if (!result) return std::nullopt;
  switch (*result) {
    case WaitResult::Found:
      break;
    case WaitResult::HangUp:
      return fail(LoginFailure::Code::HungUp);
    case WaitResult::TimedOut:
      return fail(LoginFailure::Code::TimedOut, QString::number(limitSeconds()));
    case WaitResult::Error:
    case WaitResult::Busy:
    case WaitResult::NoCarrier:
    case WaitResult::NoDialTone:
      return fail(LoginFailure::Code::ModemWord, failureWordOf(*result));
  }
  // A step that sends no line needs no secret, so the user is not asked for one.
  if (!step.isSecret() || !step.sendsLine) return send(step.send, false, now);
  if (const auto it = supplied_.constFind(step.secretKey); it != supplied_.constEnd())
    return send(*it, true, now);
  if (const std::optional<QString> secret = lookup_(step.secretKey)) return send(*secret, true, now);
  // index_ stays on this step, and later ticks give nothing until supplySecret() has stored an
  // answer.
  askingSecret_ = true;
  return Event{Event::Kind::NeedSecret, step.secretKey};
}

LoginReplay::Event LoginReplay::send(const QString& line, bool secret, qint64 now) {
  const LoginStep& step = steps_[index_];
  Event event{.kind = Event::Kind::Send,
              .text = line,
              .secret = secret,
              .status = step.status,
              .pauseMs = step.pauseMs,
              .line = step.sendsLine};
  // Joined in order of arrival, and copied because begin() clears both sources.
  const QString carried = (rules_ ? rules_->rest() : QString()) + carried_;
  ++index_;
  begin(now, carried);
  return event;
}

// index_ is left on the failed step, so waitingStep() still gives it afterwards.
LoginReplay::Event LoginReplay::fail(LoginFailure::Code code, const QString& detail) {
  ended_ = true;
  return Event{Event::Kind::Failed, QString(), false,
               LoginFailure{code, index_ + 1, steps_.size(), steps_[index_].waitFor, detail}};
}

std::optional<qint64> LoginReplay::nextDeadline() const {
  // No rules remain after the last step, so Done is reached by calling tick() until it gives no
  // event.
  if (ended_ || askingSecret_ || !rules_) return std::nullopt;
  return rules_->nextDeadline();
}

QString LoginReplay::progressText() const {
  // Also empty between the last Send and Done, when no step is left to name.
  if (ended_ || index_ >= steps_.size()) return QString();
  return loginProgressText(index_ + 1, steps_.size(), steps_[index_].waitFor);
}
