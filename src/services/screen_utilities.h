#pragma once

#include <QString>

class Comm;
class Desktop;
class Dialogs;
class HelpViewer;
class QWidget;

// The screen and desktop commands of the main window's menus: clear the
// terminal screen, copy its selection, start a memo pad, open the manual.
class ScreenUtilities {
 public:
  // The manual's file name in the program's directory.
  static QString manualPath(const QString& programDir);

  struct Parts {
    Comm& comm;
    Dialogs& dialogs;
    Desktop& desktop;
    HelpViewer& help;
    QString programDir;
    QWidget* window;  // the parent of the message boxes
  };

  explicit ScreenUtilities(Parts parts) : p_(std::move(parts)) {}

  void clearScreen();    // M_Cls
  void copySelection();  // M_Copy and the right mouse button on the screen
  void openMemo();       // M_Memo and toolbar button 11
  void openManual();     // m_manual

 private:
  Parts p_;
};
