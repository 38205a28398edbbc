#pragma once

#include <QString>
#include <QStringList>

class Comm;
class Desktop;
class Dialogs;
class HelpViewer;
class QWidget;

// The folders that hold the manual when the program's directory does not, in
// the order they are searched: the data folder of an installed program, then
// the source tree, for a build that runs where it was built.
QStringList manualFallbackFolders();

// Tells the user that no text editor could be started and how to name one;
// `title` names the command that wanted it.
void reportEditorNotStarted(Dialogs& dialogs, QWidget* parent, const QString& title);

// The screen and desktop commands of the main window's menus: clear the
// terminal screen, copy its selection, start a memo pad, open the manual.
class ScreenUtilities {
 public:
  // The manual's file name in a folder.
  static QString manualPath(const QString& folder);

  struct Parts {
    Comm& comm;
    Dialogs& dialogs;
    Desktop& desktop;
    HelpViewer& help;
    QString programDir;
    QWidget* window;  // the parent of the message boxes
    QStringList manualFallbacks = manualFallbackFolders();
  };

  explicit ScreenUtilities(Parts parts) : p_(std::move(parts)) {}

  void clearScreen();    // M_Cls
  void copySelection();  // M_Copy and the right mouse button on the screen
  void openMemo();       // M_Memo and toolbar button 11
  void openManual();     // m_manual

  // The manual in the program's directory, else in the first fallback folder
  // that holds one; empty when none does.
  QString findManual() const;

 private:
  Parts p_;
};
