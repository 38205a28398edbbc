#include "commands/monitor_settings.h"

#include "core/regular_file.h"

#include <QDir>
#include <QFile>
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
  MonitorSettings settings{QStringLiteral("KWTRA"), QStringLiteral("QZH46027"), {}};
  const QString path = QDir(programDir).filePath(QStringLiteral("monitor.ini"));
  QFile file;
  bool missing = false;
  if (const QString why = openRegularFile(file, path, &missing); !why.isEmpty()) {
    if (!missing) settings.problem = QStringLiteral("%1 を読めません（%2）。").arg(path, why);
    return settings;
  }
  // QSettings opens the file again by name: the descriptor's name opens the
  // very file looked at, whatever the path names by now.
  // Qt 6 reads an ini file as UTF-8; the two values are plain ASCII in practice.
  const QSettings ini(QStringLiteral("/proc/self/fd/%1").arg(file.handle()), QSettings::IniFormat);
  settings.codeWord = textOf(ini, QStringLiteral("MonitorCodeWord"), settings.codeWord);
  settings.userId = textOf(ini, QStringLiteral("MonitorUserId"), settings.userId);
  return settings;
}
