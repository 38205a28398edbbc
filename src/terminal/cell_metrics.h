#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// The terminal's font at a face and size, and the cell of its grid: a column
// is the width of a half-width character, a row the font's line spacing, both
// in whole pixels. The screen draws with this cell and the main window's layout
// fits the grid to the window with it, so the two cannot disagree.
struct TerminalCell {
  QFont font;
  QSize size;
  int ascent = 0;
};

TerminalCell terminalCell(const QString& face, double points);
