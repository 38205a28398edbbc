#include "services/help_viewer.h"

#include "services/help_window.h"

HelpWindowViewer::~HelpWindowViewer() { delete window_; }

bool HelpWindowViewer::show(const QString& manualPath) {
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
  }
  window_->startKeywordSearch();
  window_->show();
  window_->raise();
  window_->activateWindow();
  return true;
}

void HelpWindowViewer::close() {
  if (window_) window_->close();
}
