/*
 * Turns "COMn=DEVICE" options into map entries and answers device lookups, computing a default for
 * ports never set.
 */
#include "core/port_map.h"

#include <QRegularExpression>

bool PortMap::add(const QString& option) {
  static const QRegularExpression pattern(QStringLiteral("^COM([1-4])=(.+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(option);
  if (!match.hasMatch()) return false;
  set(match.captured(1).toInt(), match.captured(2));
  return true;
}

QString PortMap::device(int port) const {
  // Port 3 unmapped gives 3 - 1, so "/dev/ttyS2".
  return devices_.value(port, QStringLiteral("/dev/ttyS%1").arg(port - 1));
}
