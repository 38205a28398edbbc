/*
 * Decides when a lost line is dialled again, as a small state machine driven by the caller's
 * clock. A loss starts a wait, tick() turns the due wait into a try, and tried() either ends the
 * cycle or starts the next wait. Calls that do not fit the current phase change nothing.
 */
#include "core/reconnect_backoff.h"

#include <algorithm>
#include <utility>

ReconnectBackoff::ReconnectBackoff(Rules rules) : rules_(std::move(rules)) {}

// A delay of nothing would make a try due at the moment that asked for it.
qint64 ReconnectBackoff::delayBefore(int tryNumber) const {
  // Tries count from 1 and the list from 0. With the default rules try 4 waits 30000 ms, and try 5
  // falls past the list to 60000 ms.
  const qsizetype index = tryNumber - 1;
  const qint64 delay = index < rules_.delaysMs.size() ? rules_.delaysMs.at(index) : rules_.thenEveryMs;
  return std::max<qint64>(delay, 1);
}

void ReconnectBackoff::waitFor(int tryNumber, qint64 now) {
  phase_ = Phase::Waiting;
  dueAt_ = now + delayBefore(tryNumber);
}

void ReconnectBackoff::lineLost(qint64 now) {
  tries_ = 0;
  lastOutcome_.reset();
  if (rules_.mostTries <= 0) {
    phase_ = Phase::GivenUp;
    return;
  }
  waitFor(1, now);
}

bool ReconnectBackoff::tick(qint64 now) {
  if (phase_ != Phase::Waiting || now < dueAt_) return false;
  phase_ = Phase::Dialling;
  ++tries_;
  return true;
}

void ReconnectBackoff::tried(Outcome outcome, qint64 now) {
  // An outcome that arrives after the user hung up finds the phase Stopped and is dropped, so it
  // cannot restart the waits.
  if (phase_ != Phase::Dialling) return;
  lastOutcome_ = outcome;
  if (outcome == Outcome::Connected) {
    phase_ = Phase::Idle;
    return;
  }
  if (tries_ >= rules_.mostTries) {
    phase_ = Phase::GivenUp;
    return;
  }
  waitFor(tries_ + 1, now);
}

void ReconnectBackoff::userHungUp() {
  if (phase_ == Phase::Waiting || phase_ == Phase::Dialling) phase_ = Phase::Stopped;
}

std::optional<qint64> ReconnectBackoff::nextDeadline() const {
  if (phase_ != Phase::Waiting) return std::nullopt;
  return dueAt_;
}

std::optional<int> ReconnectBackoff::secondsLeft(qint64 now) const {
  if (phase_ != Phase::Waiting) return std::nullopt;
  const qint64 left = std::max<qint64>(dueAt_ - now, 0);
  return static_cast<int>((left + 999) / 1000);
}

std::optional<qint64> ReconnectBackoff::nextSecond(qint64 now) const {
  const std::optional<int> left = secondsLeft(now);
  if (!left) return std::nullopt;
  if (*left <= 1) return dueAt_;
  // With 1500 ms left the countdown shows 2, and the answer is 1000 ms before the due time, when
  // it turns to 1.
  return dueAt_ - static_cast<qint64>(*left - 1) * 1000;
}
