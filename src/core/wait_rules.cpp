/*
 * Decides how one wait ends from three inputs: arriving text, the caller's clock and a hang-up
 * request. feed() searches each piece joined to a short tail and stores the first outcome; tick()
 * reports it or compares the time with limitMs(). The constructor must size the tail first, from
 * the same words that feed() looks for.
 */
#include "core/wait_rules.h"

#include "core/modem_words.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct FailureWord {
  QString word;
  WaitResult result;
};

// The modem's failure words, tested after the expected text, in this order.
const std::array<FailureWord, 4>& failures() {
  static const std::array<FailureWord, 4> words = [] {
    const auto word = [](ModemResult result) { return QString::fromLatin1(resultWord(result).word); };
    return std::array<FailureWord, 4>{{
        {word(ModemResult::Error), WaitResult::Error},
        {word(ModemResult::Busy), WaitResult::Busy},
        {word(ModemResult::NoCarrier), WaitResult::NoCarrier},
        {word(ModemResult::NoDialTone), WaitResult::NoDialTone},
    }};
  }();
  return words;
}

const QString& unreadWord() {
  static const QString word = QStringLiteral("未読");
  return word;
}

}  // namespace

QString waitResultCode(WaitResult result) {
  switch (result) {
    case WaitResult::HangUp:
      return QString();
    case WaitResult::Found:
      return QStringLiteral("GD");
    case WaitResult::Error:
      return QStringLiteral("ER");
    case WaitResult::Busy:
      return QStringLiteral("BY");
    case WaitResult::NoCarrier:
      return QStringLiteral("NC");
    case WaitResult::NoDialTone:
      return QStringLiteral("ND");
    case WaitResult::TimedOut:
      return QStringLiteral("TO");
  }
  return QString();
}

QString failureWordOf(WaitResult result) {
  for (const FailureWord& failure : failures()) {
    if (failure.result == result) return failure.word;
  }
  return QString();
}

WaitRules::WaitRules(QString expected, int timeoutSeconds, qint64 start)
    : expected_(std::move(expected)), timeoutMs_(qint64{timeoutSeconds} * 1000), start_(start) {
  // The longest word sets the tail: 12 characters keep 11, enough for a word lacking only its last
  // one.
  qsizetype longest = std::max(expected_.size(), unreadWord().size());
  for (const FailureWord& failure : failures()) longest = std::max(longest, failure.word.size());
  tailLength_ = std::max<qsizetype>(0, longest - 1);
}

void WaitRules::feed(const QString& text, qint64 now) {
  if (decided_ || text.isEmpty()) return;
  lastArrival_ = now;
  const QString window = tail_ + text;
  // Tested before the outcome, so mail announced in the deciding piece still counts.
  if (window.contains(unreadWord())) unreadMail_ = true;
  // The expected text wins even when a failure word stands before it. An empty one matches the
  // first non-empty piece at 0, leaving all of it in rest_.
  if (const qsizetype at = window.indexOf(expected_); at >= 0) {
    decided_ = WaitResult::Found;
    rest_ = window.mid(at + expected_.size());
    return;
  }
  for (const FailureWord& failure : failures()) {
    if (window.contains(failure.word)) {
      decided_ = failure.result;
      return;
    }
  }
  // Once "未読" has been seen it counts for the rest of the wait, so it need not be kept in the tail.
  tail_ = window.right(tailLength_);
}

std::optional<WaitResult> WaitRules::tick(qint64 now) const {
  if (aborted_) return WaitResult::HangUp;
  // A stored outcome outranks the clock, so a late tick cannot turn it into TimedOut.
  if (decided_) return decided_;
  if (now - start_ > limitMs()) return WaitResult::TimedOut;
  return std::nullopt;
}

qint64 WaitRules::limitMs() const {
  if (!lastArrival_) return timeoutMs_;
  // With a 5000 ms limit and text last at 4500, the wait runs to 6500; the cap is 50000.
  return std::min(timeoutMs_ * kHardCapFactor, std::max(timeoutMs_, *lastArrival_ - start_ + kQuietGapMs));
}
