#pragma once

#include <QWidget>

// The terminal's own region of the main window. A screen reader's review
// (Orca's flat review) reads the window that holds the focus row by row, and
// the side panel beside the terminal would be read into the host's rows: the
// pane is that window for the terminal, a sub-window of the main window as an
// MDI child is. It covers the client area under the side panel, holds only the
// terminal, and draws nothing of its own.
class TerminalPane : public QWidget {
  Q_OBJECT

 public:
  TerminalPane(QWidget* terminal, QWidget* client);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
