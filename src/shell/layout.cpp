#include "shell/layout.h"

#include <cmath>

namespace layout {

namespace {
int nearest(double value) { return static_cast<int>(std::lround(value)); }
}  // namespace

Grid fitGrid(int innerWidth, int innerHeight, int toolbarHeight, int statusHeight, double fontPoints) {
  // A line of an F-point font is F/72 inch high; a column is F/135 inch wide.
  const double freeInches = (innerHeight - statusHeight - toolbarHeight) / 1440.0;
  const double rows = freeInches / (fontPoints / 72.0) - 2;
  const double columns = (innerWidth - 3 * kKeySize) / 1440.0 / (fontPoints / 135.0) - 1;
  return {nearest(rows), nearest(columns)};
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
  g.keyPane = QRect((panelWidth - padWidth) / 2, g.cunter.top() + g.cunter.height() + kMargin, padWidth, padHeight);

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
