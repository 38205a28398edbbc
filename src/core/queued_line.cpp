#include "core/queued_line.h"

#include <utility>

// Parameters the far side refuses leave the line closed, as a port that fails to open.
CommResult QueuedLine::open(const LineParameters& parameters) {
  open_ = true;
  if (CommResult refused = setParameters(parameters)) {
    open_ = false;
    return refused;
  }
  setDtr(true);
  return std::nullopt;
}

// What the far side answers to the dropped lines arrives while the line is
// still open, and is forgotten with the rest.
void QueuedLine::close() {
  if (!open_) return;
  setBreak(false);
  setDtr(false);
  open_ = false;
  pending_.clear();
}

QByteArray QueuedLine::readAll() { return std::exchange(pending_, {}); }

void QueuedLine::queueForTerminal(const QByteArray& bytes) {
  if (!open_ || bytes.isEmpty()) return;
  pending_ += bytes;
  if (std::exchange(deliveryQueued_, true)) return;
  QMetaObject::invokeMethod(this, &QueuedLine::deliver, Qt::QueuedConnection);
}

void QueuedLine::deliver() {
  deliveryQueued_ = false;
  if (!pending_.isEmpty()) Q_EMIT readyRead();
}
