#pragma once

#include <array>
#include <cstddef>

class QAction;
class QToolBar;

// Toolbar1's buttons by their numbers 1 to 11 (index 0 unused); 1 and 4 are separators.
struct MainToolbar {
  static constexpr int kButtons = 11;
  QToolBar* bar = nullptr;
  std::array<QAction*, kButtons + 1> buttons{};

  QAction* button(int index) const { return buttons.at(static_cast<std::size_t>(index)); }
};

MainToolbar buildMainToolbar(QToolBar* bar);
