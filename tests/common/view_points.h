#pragma once

#include "terminal/terminal_view.h"

#include <QPoint>
#include <QSize>

// Where a mouse reaches a shown terminal's cells.

// The middle of the left edge of a cell: a drag point on the boundary before it.
inline QPoint cellBoundary(const TerminalView& view, int row, int column) {
  const QSize cell = view.cellSize();
  return {TerminalView::kMargin + column * cell.width(),
          TerminalView::kMargin + row * cell.height() + cell.height() / 2};
}

inline QPoint cellCentre(const TerminalView& view, int row, int column) {
  return cellBoundary(view, row, column) + QPoint(view.cellSize().width() / 2, 0);
}
