/*
 * Reads and writes the keep-alive setting, and decides from the time passed to it when a quiet
 * link is probed or given up. KeepAlive has no timer: its owner calls tick() by nextDeadline() and
 * heard() when something arrives.
 */
#include "netmodem/keep_alive.h"

#include <QRegularExpression>

std::optional<KeepAliveRules> parseKeepAlive(const QString& text) {
  if (text.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
    return KeepAliveRules{.intervalSeconds = 0};
  // "30" leaves the count at its default and "30/5" sets both; "0" fits the form but fails the
  // range check, so only "off" turns it off.
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,4})(?:/([0-9]{1,3}))?$"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  KeepAliveRules rules{.intervalSeconds = match.captured(1).toInt()};
  if (match.hasCaptured(2)) rules.count = match.captured(2).toInt();
  if (rules.intervalSeconds < 1 || rules.intervalSeconds > KeepAliveRules::kMostIntervalSeconds ||
      rules.count < 1 || rules.count > KeepAliveRules::kMostCount)
    return std::nullopt;
  return rules;
}

QString formatKeepAlive(const KeepAliveRules& rules) {
  if (rules.off()) return QStringLiteral("off");
  return QStringLiteral("%1/%2").arg(rules.intervalSeconds).arg(rules.count);
}

TcpKeepAlive tcpKeepAlive(const KeepAliveRules& rules) {
  return {.idleSeconds = rules.intervalSeconds,
          .intervalSeconds = rules.intervalSeconds,
          .count = rules.count,
          .userTimeoutMs = static_cast<unsigned>(rules.intervalMs() * rules.count)};
}

KeepAlive::KeepAlive(KeepAliveRules rules, Probes probes, qint64 now)
    : rules_(rules), probes_(probes), lastStep_(now) {}

void KeepAlive::heard(qint64 now) {
  lastStep_ = now;
  unanswered_ = 0;
}

void KeepAlive::holding(bool held, qint64 now) {
  if (held == held_) return;
  held_ = held;
  if (!held) heard(now);
}

KeepAlive::Action KeepAlive::tick(qint64 now) {
  const std::optional<qint64> due = nextDeadline();
  if (!due || now < *due) return Action::None;
  // With 30 seconds and a count of 3, silence from 0 brings probes at 30, 60 and 90, and Lost at
  // 120.
  if (probes_ == Probes::Answered && unanswered_ >= rules_.count) {
    lost_ = true;
    return Action::Lost;
  }
  // Counted from now, not from the missed deadline, so a late tick sends one probe and no burst.
  lastStep_ = now;
  if (probes_ == Probes::Answered) ++unanswered_;
  return Action::Probe;
}

std::optional<qint64> KeepAlive::nextDeadline() const {
  if (rules_.off() || held_ || lost_) return std::nullopt;
  return lastStep_ + rules_.intervalMs();
}
