#include "settings/dialog_placement.h"

#include <QDialog>
#include <QFont>

void setUpSettingsDialog(QDialog& dialog, const QString& name, const QString& title, QSize clientTwips,
                         bool smallFont) {
  dialog.setObjectName(name);
  dialog.setWindowTitle(title);
  if (smallFont) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(9);
    dialog.setFont(font);
  }
  dialog.setModal(true);
  dialog.setFixedSize(twipsSize(clientTwips.width(), clientTwips.height()));
}
