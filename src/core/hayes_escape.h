#pragma once

#include "core/modem_words.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The terminal's side of hanging a modem up without DTR, as a careful user at
// the keyboard does it: silence for the guard time, "+++", silence again, the
// modem's "OK", then "ATH0" and its "OK" or "NO CARRIER"; the escape once more
// if nothing came. Fed the modem's text and time (program milliseconds); it
// keeps no timers, tells its next deadline and says what to write.
class HayesEscape {
 public:
  enum class Outcome {
    OnHook,        // the modem said so: its "OK" to the hang-up or "NO CARRIER"
    NotConfirmed,  // no answer in time: the modem may still hold the line
  };

  struct Step {
    QByteArray write;  // for the line, now
    std::optional<Outcome> outcome;
  };

  // The modem's guard time at its factory S12 and the margin kept above it,
  // so a timer that fires late on one side never makes the escape data.
  static constexpr qint64 kModemGuardMs = 1000;
  static constexpr qint64 kGuardMs = kModemGuardMs + 250;
  // How long the modem may take to answer, after its guard time.
  static constexpr qint64 kAnswerMs = 2500;
  // The whole hang-up ends by then, confirmed or not.
  static constexpr qint64 kGiveUpMs = 10000;

  // `lastByteAt`: when the last byte written so far has left the line.
  // `inCall`: the modem is in a call, so it takes what it is sent as data;
  // otherwise it is told "ATH0" at once, and escaped only if it does not answer.
  Step start(qint64 now, qint64 lastByteAt, bool inCall);
  // The terminal sent something of its own, whose last byte leaves at
  // `lastByteAt`: the silence before the escape starts over, and an escape
  // waiting for its "OK" is spoilt for the modem.
  void wrote(qint64 lastByteAt);
  Step feed(const QByteArray& modemText, qint64 now);
  Step tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  bool running() const { return phase_ != Phase::Idle; }

 private:
  enum class Phase { Idle, Silence, Escaped, HangingUp };

  Step again(qint64 now);
  Step hangUp(qint64 now);
  Step finish(Outcome outcome);

  Phase phase_ = Phase::Idle;
  qint64 startedAt_ = 0;
  qint64 quietFrom_ = 0;
  qint64 escapedAt_ = 0;
  qint64 answerBy_ = 0;
  int escapes_ = 0;
  ByteLineSplitter lines_;
};
