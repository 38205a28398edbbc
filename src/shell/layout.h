#pragma once

#include "platform/twips.h"

#include <QRect>

#include <array>
#include <cmath>

// The main window's layout arithmetic, in twips (1440 to the inch). On screen
// a twip is 1/15 of a logical pixel.
namespace layout {

constexpr int kKeySize = 312;  // a ten-key button, square
constexpr int kMargin = 100;   // inside the side panel
constexpr int kSidePanelTop = 660;
constexpr int kCunterHeight = 200;
constexpr int kSidePanelGap = 100;   // beside the side panel: 50 left of it, 50 right
constexpr int kTerminalTopGap = 20;  // between the toolbar and the terminal

inline int toPixels(int twips) { return twipsToPixels(twips); }
inline int toTwips(int pixels) { return pixelsToTwips(pixels); }

struct Grid {
  int rows;
  int columns;
};

// What the terminal's screen needs for its grid, in pixels: one cell of its
// font, and the margins and scroll bar it adds around the grid.
struct GridPixels {
  QSize cell;
  QSize frame;
};

// The terminal grid that fills the window at the first layout: width W and
// height H inside the window, toolbar height T, status bar height S, and the
// side panel's width beside it. The grid, frame included, fits into the room
// below the toolbar and left of the side panel.
Grid fitGrid(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight, const GridPixels& pixels,
             int sidePanelWidth);

// The grid of a host's call, fitted again at every size of the window: all
// the whole rows and columns the room below the toolbar and left of the side
// panel holds, frame included.
Grid hostGrid(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight, const GridPixels& pixels,
              int sidePanelWidth);

// Where the side panel and its contents go once the terminal has its width.
struct SidePanelGeometry {
  QRect panel;  // in the window's inner coordinates
  QRect list;   // the rest inside the panel
  QRect cunter;
  QRect keyPane;
  std::array<QRect, 14> keys{};  // inside the pad, by button number 1..13
};

SidePanelGeometry sidePanelGeometry(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight,
                                    int terminalWidth);

}  // namespace layout
