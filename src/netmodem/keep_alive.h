#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How often a call of the network modem checks that its link still carries
// packets, and how many checks may go unanswered: OpenSSH's
// ServerAliveInterval and ServerAliveCountMax, set per host by the phone
// book's ",alive=<seconds>/<count>" (",alive=off": no checks at all).
struct KeepAliveRules {
  static constexpr int kDefaultIntervalSeconds = 15;
  static constexpr int kDefaultCount = 3;
  static constexpr int kMostIntervalSeconds = 3600;
  static constexpr int kMostCount = 100;

  int intervalSeconds = kDefaultIntervalSeconds;  // 0: off
  int count = kDefaultCount;

  bool off() const { return intervalSeconds <= 0; }
  qint64 intervalMs() const { return qint64(intervalSeconds) * 1000; }
  // How long a link silent from one moment on takes to be given up when its
  // checks are answered: a check after each interval of silence, given up one
  // interval after the last of `count` went unanswered.
  qint64 silenceMs() const { return intervalMs() * (count + 1); }

  bool operator==(const KeepAliveRules&) const = default;
};

// What follows "alive=" in a phone book option: "<seconds>/<count>",
// "<seconds>" (the count as by default) or "off"; nothing when it is none of
// these or out of range (1 to 3600 seconds, 1 to 100 checks).
std::optional<KeepAliveRules> parseKeepAlive(const QString& text);
// The same form back: "15/3", "off".
QString formatKeepAlive(const KeepAliveRules& rules);

// The kernel's own checks for a TCP call, from the same rules: keep-alive
// probes after an interval of silence and every interval after, and data the
// host has not acknowledged given up `count` intervals after it went (which
// also ends the probes' wait: TCP_USER_TIMEOUT overrides TCP_KEEPCNT).
struct TcpKeepAlive {
  int idleSeconds;         // TCP_KEEPIDLE
  int intervalSeconds;     // TCP_KEEPINTVL
  int count;               // TCP_KEEPCNT
  unsigned userTimeoutMs;  // TCP_USER_TIMEOUT
};
TcpKeepAlive tcpKeepAlive(const KeepAliveRules& rules);

// The checks of one call as an engine fed time (program milliseconds) and
// "something came from the host"; no timer or socket of its own. After each
// interval of silence tick() says to probe (an SSH keep-alive request, a
// telnet NOP), and each further interval of silence again; a probe is due an
// interval after the one before, never sooner, so a program that was held off
// the processor for long (a laptop asleep) probes again before it gives up.
//
// Probes the host answers (SSH: every server answers a global request) count:
// once `count` of them in a row have gone unanswered for an interval each,
// tick() says the link is lost, once, and the engine is done. Probes nothing
// answers (telnet's NOP) only make the kernel's own checks see the link: the
// engine never gives up on them.
//
// While the program itself holds the host back (it has not taken what came),
// the silence is the program's and not counted; letting go counts as having
// heard from the host.
class KeepAlive {
 public:
  enum class Probes { Answered, Unanswered };
  enum class Action { None, Probe, Lost };

  KeepAlive(KeepAliveRules rules, Probes probes, qint64 now);

  void heard(qint64 now);
  void holding(bool held, qint64 now);
  Action tick(qint64 now);
  // When tick() must run though nothing arrives; none while off, held or lost.
  std::optional<qint64> nextDeadline() const;
  int unanswered() const { return unanswered_; }

 private:
  KeepAliveRules rules_;
  Probes probes_;
  qint64 lastStep_;
  int unanswered_ = 0;
  bool held_ = false;
  bool lost_ = false;
};
