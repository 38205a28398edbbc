#include "connection/line_activity.h"

#include <QPointer>

LineFactory LineActivity::watch(LineFactory lines) {
  return [lines = std::move(lines), self = QPointer<LineActivity>(this)](int port) {
    std::unique_ptr<Line> line = lines(port);
    if (line && self)
      connect(line.get(), &Line::readyRead, self.data(), &LineActivity::arrived, Qt::QueuedConnection);
    return line;
  };
}
