#pragma once

#include "core/emulation/terminal_profile.h"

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

// The menus' shortcuts for the terminal the call has, as programKey has
// them: the service's keys, or on a host's call the same with Ctrl+Shift,
// where the clipboard send is the item M_hostClip of the menu その他 (the
// menu ｺﾏﾝﾄﾞ with m_clip is the service's and off). M_hostClip is there only
// while a host's call is up.
void showProgramKeys(const MainMenus& menus, const TerminalProfile& profile);
