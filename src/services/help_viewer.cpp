#include "services/help_viewer.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopHelpViewer::show(const QString& manualPath) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath));
}
