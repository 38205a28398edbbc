#include "shell/layout.h"

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

int nearest(double value) { return static_cast<int>(std::lround(value)); }

int fittingRows(int freeHeight, const GridPixels& pixels) {
  return (freeHeight - kTerminalTopGap - toTwips(pixels.frame.height())) / toTwips(pixels.cell.height());
}

// The side panel starts 50 right of the terminal and ends 50 short of the window's edge.
int fittingColumns(int innerWidth, const GridPixels& pixels, int sidePanelWidth) {
  const int room = innerWidth - kSidePanelGap - sidePanelWidth - toTwips(pixels.frame.width());
  return std::max(1, room / toTwips(pixels.cell.width()));
}

}  // namespace

Grid fitGrid(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight, const GridPixels& pixels,
             int sidePanelWidth) {
  // Rows and columns are counted in the font's real cells. The two rows short
  // of the free height leave room for the frame; the cap makes sure of it.
  const int cellHeight = toTwips(pixels.cell.height());
  const int freeHeight = innerHeight - statusHeight - toolbarHeight;
  const int rows = std::min(nearest(double(freeHeight) / cellHeight - 2), fittingRows(freeHeight, pixels));
  return {std::max(1, rows), fittingColumns(innerWidth, pixels, sidePanelWidth)};
}

Grid hostGrid(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight, const GridPixels& pixels,
              int sidePanelWidth) {
  const int freeHeight = innerHeight - statusHeight - toolbarHeight;
  return {std::max(1, fittingRows(freeHeight, pixels)), fittingColumns(innerWidth, pixels, sidePanelWidth)};
}

SidePanelGeometry sidePanelGeometry(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight,
                                    int terminalWidth) {
  SidePanelGeometry g;
  const int panelHeight = innerHeight - statusHeight - toolbarHeight - kMargin;
  const int panelWidth = innerWidth - terminalWidth - kMargin;
  g.panel = QRect(terminalWidth + 50, kSidePanelTop, panelWidth, panelHeight);

  const int padHeight = 5 * kKeySize + 200;
  const int padWidth = 3 * kKeySize + 200;
  g.list = QRect(kMargin, kMargin, panelWidth - 200, panelHeight - padHeight - 600);
  g.cunter = QRect(kMargin, g.list.top() + g.list.height() + kMargin, panelWidth - 200, kCunterHeight);
  g.keyPane =
      QRect((panelWidth - padWidth) / 2, g.cunter.top() + g.cunter.height() + kMargin, padWidth, padHeight);

  // Rows of the pad from the top: 7 8 9 / 4 5 6 / 1 2 3 / 0 E M / 改行 across three keys.
  const int rows[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {10, 11, 12}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      g.keys.at(static_cast<size_t>(rows[r][c])) =
          QRect(kMargin + c * kKeySize, kMargin + r * kKeySize, kKeySize, kKeySize);
  g.keys[13] = QRect(kMargin, kMargin + 4 * kKeySize, 3 * kKeySize, kKeySize);
  return g;
}

}  // namespace layout
