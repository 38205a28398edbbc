#pragma once

#include <QString>

#include <optional>

// How a wait ended. The dialogue's description names each by two letters
// (waitResultCode); the program keeps the names for its log.
enum class WaitResult { HangUp, Found, Error, Busy, NoCarrier, NoDialTone, TimedOut };

// "", "GD", "ER", "BY", "NC", "ND" or "TO".
QString waitResultCode(WaitResult result);

// The modem's word that ends a wait with `result` ("ERROR", "BUSY", "NO CARRIER",
// "NO DIAL TONE"); empty for the other outcomes.
QString failureWordOf(WaitResult result);

// The rules of one wait of the scripted dialogue, fed the text as it arrives
// and the time (program milliseconds, monotonic); no clock, loop or line of its own.
//
// Each piece of text is searched together with the tail before it in which a
// wanted word could have begun, never the whole text of the wait again, so a
// host that keeps sending costs the same per piece however long it goes on.
//
// The time limit runs on while text keeps arriving: a long banner on a slow
// line is still on its way to the prompt. It ends once the line has been
// quiet for kQuietGapMs, and at kHardCapFactor times the limit however much
// text keeps coming, so a host that never stops cannot hold the wait for ever.
class WaitRules {
 public:
  static constexpr qint64 kQuietGapMs = 2000;
  static constexpr int kHardCapFactor = 10;

  WaitRules(QString expected, int timeoutSeconds, qint64 start);

  // Text taken from the line at `now`, in arrival order. Text fed after the outcome is decided is ignored.
  void feed(const QString& text, qint64 now);
  // The user asked to hang up: the next tick gives up, whatever else holds.
  void abort() { aborted_ = true; }

  // The outcome once decided: HangUp for a hang-up request; else Found when
  // the expected text has arrived, else Error, Busy, NoCarrier or NoDialTone
  // for the modem's failure words, in this order; else TimedOut once more than
  // the time limit (as lengthened by arriving text) has passed since the start.
  std::optional<WaitResult> tick(qint64 now) const;
  // The outcome no longer depends on the time: the expected text or a
  // failure word came, or the user asked to hang up.
  bool decided() const { return decided_.has_value() || aborted_; }
  // The moment tick() gives TimedOut, unless more text comes first.
  qint64 nextDeadline() const { return start_ + limitMs() + 1; }

  // "未読" has arrived during this wait.
  bool unreadMail() const { return unreadMail_; }
  // What arrived after the expected text in the piece that held it: the next
  // wait of the dialogue must see it, as the host may send its next prompt in the same breath.
  const QString& rest() const { return rest_; }

 private:
  // The time limit as it stands: the given one, the quiet gap after the last
  // text if that ends later, never beyond the hard cap.
  qint64 limitMs() const;

  QString expected_;
  qint64 timeoutMs_;
  qint64 start_;
  std::optional<qint64> lastArrival_;
  qsizetype tailLength_;
  QString tail_;
  std::optional<WaitResult> decided_;
  QString rest_;
  bool unreadMail_ = false;
  bool aborted_ = false;
};
