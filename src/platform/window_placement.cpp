#include "platform/window_placement.h"

#include "platform/twips.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect twipsRect(int left, int top, int width, int height) {
  return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

QSize twipsSize(int width, int height) { return {twipsToPixels(width), twipsToPixels(height)}; }

QPoint centredPosition(const QRect& screen, const QSize& client) {
  return {screen.x() + (screen.width() - client.width()) / 2,
          screen.y() + (screen.height() - client.height()) / 2};
}

void placeCentred(QWidget& window) {
  const QWidget* anchor = window.parentWidget() ? window.parentWidget()->window() : &window;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  if (screen) window.move(centredPosition(screen->geometry(), window.size()));
}

int runModal(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  return dialog.exec();
}

int execCentred(QDialog& dialog) {
  dialog.adjustSize();
  placeCentred(dialog);
  return runModal(dialog);
}
