#include "settings/dialog_placement.h"

#include <QDialog>
#include <QFont>

#include "shell/layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect twipsRect(int left, int top, int width, int height) {
  return {layout::toPixels(left), layout::toPixels(top), layout::toPixels(width), layout::toPixels(height)};
}

QSize twipsSize(int width, int height) { return {layout::toPixels(width), layout::toPixels(height)}; }

QPoint centredPosition(const QRect& screen, const QSize& client) {
  return {screen.x() + (screen.width() - client.width()) / 2,
          screen.y() + (screen.height() - client.height()) / 2};
}

void placeCentred(QWidget& window) {
  const QWidget* anchor = window.parentWidget() ? window.parentWidget()->window() : &window;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (screen) window.move(centredPosition(screen->geometry(), window.size()));
}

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
