#include "services/log_viewer.h"

#include "platform/desktop.h"
#include "platform/dialogs.h"

#include <QFileInfo>

QStringList logMonthFilters() {
  QStringList filters;
  for (int month = 1; month <= 12; ++month) {
    const QString pattern = QStringLiteral("F??%1*").arg(month, 2, 10, QLatin1Char('0'));
    filters << QStringLiteral("%1月のログ (%2.LOG %2.log)").arg(month, 2).arg(pattern);
  }
  return filters;
}

LogViewer::LogViewer(Dialogs& dialogs, Desktop& desktop, QString logFolder, QWidget* parent)
    : dialogs_(dialogs), desktop_(desktop), logFolder_(std::move(logFolder)), parent_(parent) {}

void LogViewer::open() {
  const std::optional<QString> chosen =
      dialogs_.openFile(parent_, Dialogs::FileRequest{QStringLiteral("ログビュアー(ファイルを開く)"), logFolder_,
                                                      QStringLiteral("F??01*.log"), logMonthFilters()});
  if (!chosen || chosen->isEmpty()) return;
  desktop_.openShiftJisText(QFileInfo(*chosen).absoluteFilePath());
}
