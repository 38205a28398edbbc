#include "sim/sim_line.h"

#include "core/clock.h"
#include "sim/lrzsz_host.h"

#include <utility>

SimLine::SimLine(QObject* parent) : SimLine(std::make_unique<SystemClock>(), nullptr, parent) {}

SimLine::SimLine(Clock& clock, QObject* parent) : SimLine(nullptr, &clock, parent) {}

SimLine::SimLine(std::unique_ptr<Clock> ownClock, Clock* clock, QObject* parent)
    : QueuedLine(parent), ownClock_(std::move(ownClock)), farSide_(clock ? *clock : *ownClock_) {
  farSide_.setProtocols(lrzszHostProtocols(bplusHostProtocols(bplus_)));
  connect(&farSide_, &SimModemSession::toDte, this, &SimLine::deliverToTerminal);
  connect(&farSide_, &SimModemSession::linesChanged, this, &SimLine::onLinesChanged);
}

SimLine::~SimLine() = default;

QString SimLine::deviceName() const { return QStringLiteral("simulated-modem"); }

CommResult SimLine::setParameters(const LineParameters& parameters) {
  parameters_ = parameters;
  farSide_.setDteSpeed(parameters.speed);
  return std::nullopt;
}

void SimLine::write(const QByteArray& bytes) {
  if (!isOpen()) return;
  Q_EMIT written(bytes);
  farSide_.fromDte(bytes);
}

void SimLine::setDtr(bool on) {
  dtr_ = on;
  if (isOpen()) farSide_.setDtr(on);
}

void SimLine::setBreak(bool on) {
  break_ = on;
  if (isOpen()) farSide_.setBreak(on);
}

void SimLine::setModemPowered(bool on) { farSide_.setModemPowered(on); }

void SimLine::setCarrier(bool on) {
  if (on) {
    farSide_.connectNow(3);
  } else {
    farSide_.dropCarrier();
  }
}

void SimLine::setHostSilent(bool on) { farSide_.setHostSilent(on); }

void SimLine::flood(int megabytes) { farSide_.flood(qint64{megabytes} * 1024 * 1024); }

void SimLine::onLinesChanged() {
  if (isOpen()) Q_EMIT modemLinesChanged();
}

void SimLine::deliverToTerminal(const QByteArray& bytes) { queueForTerminal(bytes); }
