/*
 * Each timed input, whether bytes from the terminal, a knob or the timer's timeout, becomes one
 * step: run() hands the SimSession the clock's present time, and publish() then emits what came of
 * it. Cached levels turn the session's state into signals sent only on a change. The timer is
 * armed last, so a finished step leaves the next deadline set. setDteSpeed() and setProtocols() go
 * past run(), so they emit nothing and leave the timer alone.
 */
#include "sim/sim_modem_session.h"

#include "core/clock.h"

#include <QPointer>

#include <algorithm>

SimModemSession::SimModemSession(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), timer_(clock) {
  connect(&timer_, &ClockTimer::timeout, this,
          [this] { run([](SimSession& s, qint64 now) { s.tick(now); }); });
  cts_ = session_.clearToSend();
  dcd_ = session_.carrierDetect();
}

template <typename Step>
void SimModemSession::run(Step step) {
  const qint64 now = clock_.elapsedMs();
  step(session_, now);
  publish();
}

// The signals go out before this returns, so receivers must be connected first.
void SimModemSession::startWithoutModem(int road) {
  run([road](SimSession& s, qint64 now) { s.startWithoutModem(road, now); });
}

void SimModemSession::fromDte(const QByteArray& bytes) {
  run([&bytes](SimSession& s, qint64 now) { s.fromDte(bytes, now); });
}

void SimModemSession::setDtr(bool on) {
  run([on](SimSession& s, qint64 now) { s.setDtr(on, now); });
}

void SimModemSession::setBreak(bool on) {
  run([on](SimSession& s, qint64 now) { s.setBreak(on, now); });
}

void SimModemSession::setDteSpeed(int bitsPerSecond) { session_.setDteSpeed(bitsPerSecond); }

void SimModemSession::setProtocols(HostProtocolFactory protocols) {
  session_.setProtocols(std::move(protocols));
}

void SimModemSession::setModemPowered(bool on) {
  run([on](SimSession& s, qint64) { s.setModemPowered(on); });
}

void SimModemSession::connectNow(int road) {
  run([road](SimSession& s, qint64 now) { s.connectNow(road, now); });
}

void SimModemSession::dropCarrier() {
  run([](SimSession& s, qint64 now) { s.dropCarrier(now); });
}

void SimModemSession::setHostSilent(bool on) {
  run([on](SimSession& s, qint64) { s.setHostSilent(on); });
}

void SimModemSession::flood(qint64 bytes) {
  run([bytes](SimSession& s, qint64 now) { s.flood(bytes, now); });
}

// Hands on what the session produced and sets the timer for its next
// deadline. A receiver may delete the session from a signal: then nothing
// more is touched.
void SimModemSession::publish() {
  const QPointer<SimModemSession> alive(this);
  // The bytes leave the session before the signal, so a slot that calls back in here cannot send
  // them twice.
  const QByteArray bytes = session_.takeToDte();
  if (!bytes.isEmpty()) Q_EMIT toDte(bytes);
  if (!alive) return;
  if (session_.clearToSend() != cts_ || session_.carrierDetect() != dcd_) {
    // Stored before emitting, so a step run from a slot does not report the same change again.
    cts_ = session_.clearToSend();
    dcd_ = session_.carrierDetect();
    Q_EMIT linesChanged();
    if (!alive) return;
  }
  if (session_.inCall() != inCall_) {
    inCall_ = session_.inCall();
    if (inCall_) Q_EMIT callStarted();
    if (!alive) return;
  }
  // dropped_ is not reset, so lineDropped goes out at most once for this object.
  if (session_.lineDropped() && !dropped_) {
    dropped_ = true;
    Q_EMIT lineDropped();
    if (!alive) return;
  }
  timer_.startAt(session_.nextDeadline());
}
