#pragma once

#include <QHash>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

// The main window's menus, built from one table. Every menu and item is an
// action found by its name: a menu by its menuAction(), an item directly.
struct MainMenus {
  QHash<QString, QAction*> byName;

  QAction* operator[](const QString& name) const { return byName.value(name); }
  QMenu* menu(const QString& name) const;
};

MainMenus buildMainMenus(QMenuBar* bar);
