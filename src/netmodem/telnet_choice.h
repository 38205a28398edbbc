#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// Whether a call to a host that was not said to speak telnet or not does:
// decided once, at the start of the call, and never again, so binary data
// later in the call (a B Plus packet holding FF FB) stays data. A telnet
// server opens its negotiation at once: the call speaks telnet when the
// host's first bytes are IAC and a negotiation command (SB, WILL, WONT, DO,
// DONT), and raw when they are anything else or when the host has said
// nothing for kWaitMs after the connection. What the host sent before the
// verdict is held, IAC split from its command across two reads included.
class TelnetChoice {
 public:
  enum class Verdict { Undecided, Telnet, Raw };
  static constexpr qint64 kWaitMs = 1000;

  explicit TelnetChoice(qint64 connectedAt) : deadline_(connectedAt + kWaitMs) {}

  Verdict feed(const QByteArray& bytes);
  Verdict tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  Verdict verdict() const { return verdict_; }
  // What the host sent until the verdict, once.
  QByteArray takeHeld();

 private:
  qint64 deadline_;
  Verdict verdict_ = Verdict::Undecided;
  QByteArray held_;
};
