#include "core/hayes_escape.h"

#include <algorithm>

namespace {

constexpr int kEscapes = 2;

}  // namespace

HayesEscape::Step HayesEscape::start(qint64 now, qint64 lastByteAt, bool inCall) {
  if (running()) return {};
  startedAt_ = now;
  escapes_ = 0;
  lines_.reset();
  if (!inCall) return hangUp(now);
  phase_ = Phase::Silence;
  quietFrom_ = std::max(now, lastByteAt);
  return tick(now);
}

void HayesEscape::wrote(qint64 lastByteAt) {
  if (phase_ != Phase::Silence && phase_ != Phase::Escaped) return;
  if (phase_ == Phase::Escaped) --escapes_;
  phase_ = Phase::Silence;
  quietFrom_ = std::max(quietFrom_, lastByteAt);
}

HayesEscape::Step HayesEscape::feed(const QByteArray& modemText, qint64 now) {
  if (!running()) return {};
  for (const QByteArray& line : lines_.feed(modemText)) {
    // Verbose and numeric result words alike: the user may have typed ATV0.
    const std::optional<ModemResult> word = resultOf(line, true);
    if (word == ModemResult::NoCarrier) return finish(Outcome::OnHook);
    if (phase_ == Phase::Escaped && word == ModemResult::Ok && now >= escapedAt_ + kModemGuardMs)
      return hangUp(now);
    if (phase_ == Phase::HangingUp && word == ModemResult::Ok) return finish(Outcome::OnHook);
    if (phase_ == Phase::HangingUp && word == ModemResult::Error) return again(now);
  }
  return tick(now);
}

HayesEscape::Step HayesEscape::tick(qint64 now) {
  if (!running()) return {};
  if (now >= startedAt_ + kGiveUpMs) return finish(Outcome::NotConfirmed);
  switch (phase_) {
    case Phase::Silence:
      if (now < quietFrom_ + kGuardMs) return {};
      phase_ = Phase::Escaped;
      escapedAt_ = now;
      answerBy_ = now + kGuardMs + kAnswerMs;
      ++escapes_;
      lines_.reset();
      return {QByteArrayLiteral("+++"), std::nullopt};
    case Phase::Escaped:
    case Phase::HangingUp:
      return now >= answerBy_ ? again(now) : Step{};
    case Phase::Idle:
      break;
  }
  return {};
}

std::optional<qint64> HayesEscape::nextDeadline() const {
  const qint64 giveUp = startedAt_ + kGiveUpMs;
  switch (phase_) {
    case Phase::Silence:
      return std::min(giveUp, quietFrom_ + kGuardMs);
    case Phase::Escaped:
    case Phase::HangingUp:
      return std::min(giveUp, answerBy_);
    case Phase::Idle:
      break;
  }
  return std::nullopt;
}

// Nothing sensible came: escape (again), unless that was tried often enough.
HayesEscape::Step HayesEscape::again(qint64 now) {
  if (escapes_ >= kEscapes) return finish(Outcome::NotConfirmed);
  phase_ = Phase::Silence;
  quietFrom_ = std::max(quietFrom_, now);
  return tick(now);
}

HayesEscape::Step HayesEscape::hangUp(qint64 now) {
  phase_ = Phase::HangingUp;
  answerBy_ = now + kAnswerMs;
  lines_.reset();
  return {QByteArrayLiteral("ATH0\r"), std::nullopt};
}

HayesEscape::Step HayesEscape::finish(Outcome outcome) {
  phase_ = Phase::Idle;
  return {QByteArray(), outcome};
}
