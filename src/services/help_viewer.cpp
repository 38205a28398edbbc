#include "services/help_viewer.h"

#include "services/help_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

HelpWindowViewer::~HelpWindowViewer() { delete window_; }

bool HelpWindowViewer::show(const QString& manualPath) {
  bool opened = false;
  if (!window_ || window_->manualPath() != manualPath) {
    // A top-level window of its own: the main window stays usable beside it.
    auto* window = new HelpWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->load(manualPath)) {
      delete window;
      return false;
    }
    delete window_;
    window_ = window;
    opened = true;
  }
  // On the screen the user works on: the one of the window that asked.
  const QWidget* asking = QApplication::activeWindow();
  const QScreen* screen = asking ? asking->screen() : QGuiApplication::primaryScreen();
  if (opened && screen) window_->fitInto(screen->availableGeometry());
  window_->startKeywordSearch();
  window_->show();
  // With its real frame known, a window that still reaches past the screen's edge is fitted again.
  if (opened && screen && !screen->availableGeometry().contains(window_->frameGeometry()))
    window_->fitInto(screen->availableGeometry());
  window_->raise();
  window_->activateWindow();
  return true;
}

void HelpWindowViewer::close() {
  if (window_) window_->close();
}
