#include "commands/monitor_settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

// QSettings splits an unquoted value at its commas; a code word may hold one,
// so the parts are put back together as the user wrote them.
QString textOf(const QSettings& file, const QString& key, const QString& fallback) {
  const QVariant value = file.value(key);
  const QString text =
      value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
  return text.isEmpty() ? fallback : text;
}

}  // namespace

MonitorSettings loadMonitorSettings(const QString& programDir) {
  // Qt 6 reads an ini file as UTF-8; the two values are plain ASCII in practice.
  const QSettings file(QDir(programDir).filePath(QStringLiteral("monitor.ini")), QSettings::IniFormat);
  return {textOf(file, QStringLiteral("MonitorCodeWord"), QStringLiteral("KWTRA")),
          textOf(file, QStringLiteral("MonitorUserId"), QStringLiteral("QZH46027"))};
}
