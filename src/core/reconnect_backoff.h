#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// When to call a host again after its line went without the user asking:
// fed the time (program milliseconds) and what became of each try, it says
// when the next try is due and how long is left until then, and keeps no
// timer, line or window of its own.
//
// The contract:
// - lineLost() starts the waits: the first try is due the first delay later.
// - At nextDeadline(), tick() answers true once: dial now. No further try is
//   due until that one's outcome is told.
// - A try that failed and one the host answered BUSY both count as tries:
//   the next is due the following delay after the outcome; after the last
//   listed delay every further one waits `thenEveryMs`. Once `mostTries`
//   have been made and the last of them did not connect, the waits give up.
// - A try that connected ends the waits: the line is back. A later loss
//   starts again from the first delay.
// - The user's own hang-up (or the 中止 beside the countdown) ends the waits
//   at once, whenever it comes, and is never retried; a try under way when it
//   comes is not counted as failed.
// - Every deadline lies after the moment that set it, so an adapter that arms
//   its one timer from nextDeadline() never spins.
class ReconnectBackoff {
 public:
  struct Rules {
    QList<qint64> delaysMs{2'000, 5'000, 10'000, 30'000};
    qint64 thenEveryMs = 60'000;
    int mostTries = 10;
  };

  enum class Outcome { Failed, Busy, Connected };
  enum class Phase {
    Idle,      // no loss to recover from
    Waiting,   // counting down to the next try
    Dialling,  // a try is under way; its outcome is awaited
    GivenUp,   // every try was made and none connected
    Stopped,   // the user hung up
  };

  ReconnectBackoff() = default;
  explicit ReconnectBackoff(Rules rules);

  void lineLost(qint64 now);
  bool tick(qint64 now);
  void tried(Outcome outcome, qint64 now);
  void userHungUp();

  Phase phase() const { return phase_; }
  // Tries made since the loss, the one under way included.
  int tries() const { return tries_; }
  int mostTries() const { return rules_.mostTries; }
  // The last try's outcome, for the words beside the countdown.
  std::optional<Outcome> lastOutcome() const { return lastOutcome_; }

  // When the next try is due; none unless Waiting.
  std::optional<qint64> nextDeadline() const;
  // Whole seconds left until the next try, rounded up (1 in its last second);
  // none unless Waiting.
  std::optional<int> secondsLeft(qint64 now) const;
  // When secondsLeft() next shows another number, for the countdown's own timer.
  std::optional<qint64> nextSecond(qint64 now) const;

 private:
  qint64 delayBefore(int tryNumber) const;
  void waitFor(int tryNumber, qint64 now);

  Rules rules_;
  Phase phase_ = Phase::Idle;
  int tries_ = 0;
  qint64 dueAt_ = 0;
  std::optional<Outcome> lastOutcome_;
};
