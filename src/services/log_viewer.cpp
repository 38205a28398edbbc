#include "services/log_viewer.h"

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "services/screen_utilities.h"

#include <QFileInfo>

QStringList logMonthFilters() {
  QStringList filters;
  for (int month = 1; month <= 12; ++month) {
    const QString pattern = QStringLiteral("F??%1*").arg(month, 2, 10, QLatin1Char('0'));
    filters << QStringLiteral("%1月のログ (%2.LOG %2.log)").arg(month, 2).arg(pattern);
  }
  return filters;
}

LogViewer::LogViewer(Dialogs& dialogs, Desktop& desktop, QString logFolder, QDate today, QWidget* parent)
    : dialogs_(dialogs),
      desktop_(desktop),
      logFolder_(std::move(logFolder)),
      today_(today),
      parent_(parent) {}

void LogViewer::open() {
  // The dialog opens on this month, where today's log is, not on January.
  const int month = today_.isValid() ? today_.month() : 1;
  const QStringList filters = logMonthFilters();
  const std::optional<QString> chosen = dialogs_.openFile(
      parent_,
      Dialogs::FileRequest{.title = QStringLiteral("ログビュアー(ファイルを開く)"),
                           .folder = logFolder_,
                           .fileName = QStringLiteral("F??%1*.log").arg(month, 2, 10, QLatin1Char('0')),
                           .filters = filters,
                           .filter = filters.at(month - 1)});
  if (!chosen || chosen->isEmpty()) return;
  if (!desktop_.openShiftJisText(QFileInfo(*chosen).absoluteFilePath()))
    reportEditorNotStarted(dialogs_, parent_, QStringLiteral("ログビュアー"));
}
