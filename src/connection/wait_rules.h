#pragma once

#include <QString>
#include <optional>

// The rules of one wait of the scripted dialogue, fed the text as it arrives
// and the time (program milliseconds, monotonic); no clock, loop or line of its own.
//
// Each piece of text is searched together with the tail before it in which a
// wanted word could have begun, never the whole text of the wait again, so a
// host that keeps sending costs the same per piece however long it goes on.
class WaitRules {
 public:
  WaitRules(QString expected, int timeoutSeconds, qint64 start);

  // Text taken from the line, in arrival order. Text fed after the outcome is decided is ignored.
  void feed(const QString& text);
  // The user asked to hang up: the next tick gives up, whatever else holds.
  void abort() { aborted_ = true; }

  // The outcome once decided: "" for a hang-up request; else "GD" when the
  // expected text has arrived, else "ER", "BY", "NC" or "ND" for the modem's
  // failure words, in this order; else "TO" once more than the timeout has
  // passed since the start, however much text keeps coming.
  std::optional<QString> tick(qint64 now) const;
  // The moment after which tick() gives "TO".
  qint64 nextDeadline() const { return start_ + timeoutMs_ + 1; }

  // "未読" has arrived during this wait.
  bool unreadMail() const { return unreadMail_; }
  // What arrived after the expected text in the piece that held it: the next
  // wait of the dialogue must see it, as the host may send its next prompt in the same breath.
  const QString& rest() const { return rest_; }

 private:
  QString expected_;
  qint64 timeoutMs_;
  qint64 start_;
  qsizetype tailLength_;
  QString tail_;
  std::optional<QString> decided_;
  QString rest_;
  bool unreadMail_ = false;
  bool aborted_ = false;
};
