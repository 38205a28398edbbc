#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
struct MainControls;
class StatusPanels;

// The toolbar's buttons, the side panel's icons and the status bar are
// shortcuts to commands of the menus: each runs the action of one menu item
// and nothing more. The terminal sends what the user types, so the main
// window's other controls hand the keyboard focus back to it.
class MainShortcuts : public QObject {
  Q_OBJECT

 public:
  using RunCommand = std::function<void(const QString& menuItem)>;

  MainShortcuts(MainControls& controls, StatusPanels& status, QWidget* terminal, RunCommand run,
                QObject* parent = nullptr);

  // The side-panel icon clicked last ("1" to "5"); empty until the first click.
  const QString& sidePanelItem() const { return SidePanelItem; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusTerminal();
  void sidePanelDoubleClicked();

  MainControls& controls_;
  QPointer<QWidget> terminal_;
  QObject* listViewport_ = nullptr;
  RunCommand run_;
  QString SidePanelItem;
};

// The menu item behind a toolbar button (1..11) or a side-panel icon ("1".."5");
// empty for a separator or anything else.
QString toolbarCommand(int button);
QString sidePanelCommand(const QString& item);
