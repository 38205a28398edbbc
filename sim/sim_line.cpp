#include "sim/sim_line.h"

#include <utility>

SimLine::SimLine(QObject* parent) : Line(parent) {}

QString SimLine::deviceName() const { return QStringLiteral("simulated-modem"); }

CommResult SimLine::open(const LineParameters& parameters) {
  parameters_ = parameters;
  open_ = true;
  return std::nullopt;
}

CommResult SimLine::setParameters(const LineParameters& parameters) {
  parameters_ = parameters;
  return std::nullopt;
}

void SimLine::close() {
  open_ = false;
  carrier_ = false;
  break_ = false;
  pending_.clear();
}

void SimLine::write(const QByteArray& bytes) {
  if (open_) Q_EMIT written(bytes);
}

QByteArray SimLine::readAll() { return std::exchange(pending_, {}); }

void SimLine::setDtr(bool on) { dtr_ = on; }

void SimLine::setBreak(bool on) { break_ = on; }

void SimLine::setModemPowered(bool on) {
  if (powered_ == on) return;
  powered_ = on;
  if (open_) Q_EMIT modemLinesChanged();
}

void SimLine::setCarrier(bool on) {
  if (carrier_ == on || !open_) return;
  carrier_ = on;
  Q_EMIT modemLinesChanged();
}

void SimLine::deliverToTerminal(const QByteArray& bytes) {
  if (!open_ || bytes.isEmpty()) return;
  pending_ += bytes;
  if (deliveryQueued_) return;
  deliveryQueued_ = true;
  QMetaObject::invokeMethod(this, &SimLine::deliver, Qt::QueuedConnection);
}

void SimLine::deliver() {
  deliveryQueued_ = false;
  if (!pending_.isEmpty()) Q_EMIT readyRead();
}
