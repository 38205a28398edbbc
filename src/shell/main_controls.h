#pragma once

#include "shell/main_menus.h"
#include "shell/main_toolbar.h"
#include "shell/side_panel.h"

// The controls of the main window that the presentation states switch.
struct MainControls {
  MainMenus menus;
  MainToolbar toolbar;
  SidePanel side;
};
