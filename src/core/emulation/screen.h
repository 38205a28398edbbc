#pragma once

#include "core/emulation/cell.h"
#include "core/emulation/scrollback.h"

#include <cstdint>
#include <span>
#include <vector>

// What changed on the screen since the view last looked: first the whole
// screen moved up by `scrolled` rows (the view can move its pixels), then the
// rows firstRow..lastRow changed in place.
struct Damage {
  int firstRow = 0;
  int lastRow = -1;
  int scrolled = 0;

  bool rowsEmpty() const { return lastRow < firstRow; }
  bool empty() const { return rowsEmpty() && scrolled == 0; }
};

// The grid of cells the host writes on, with the lines that scrolled off its
// top kept in a scrollback. It keeps a double-width character whole: an
// operation that cuts one in half blanks the half left over. It records
// which rows changed; the view pulls them. A host's full-screen program may
// write on an alternate grid of the same size instead, which keeps no
// scrollback and hides the normal one's while it is shown.
class Screen {
 public:
  Screen(int rows, int columns, int historyLimit = Scrollback::kDefaultLimit);

  int rows() const { return static_cast<int>(rows_.size()); }
  int columns() const { return columns_; }

  Cell* row(int r) { return rows_[static_cast<std::size_t>(r)].data(); }
  const Cell* row(int r) const { return rows_[static_cast<std::size_t>(r)].data(); }
  void touch(int r) { touch(r, r); }
  void touch(int first, int last);

  // Cells [from, to) of row r.
  void fill(int r, int from, int to, const Cell& blank);
  void fillAll(const Cell& blank);
  // Rows top..bottom move up by count, blank rows come in at the bottom; what
  // scrolls off the top of the normal screen goes into the scrollback.
  void scrollUp(int top, int bottom, int count, const Cell& blank);
  // As scrollUp, but the rows at top are deleted, not kept.
  void deleteRows(int top, int bottom, int count, const Cell& blank);
  void scrollDown(int top, int bottom, int count, const Cell& blank);
  // As scrollUp and scrollDown within columns left..right only; nothing is kept.
  void scrollColumnsUp(int top, int bottom, int left, int right, int count, const Cell& blank);
  void scrollColumnsDown(int top, int bottom, int left, int right, int count, const Cell& blank);
  // Within cells [column, end) of the row: the cells beyond end stay.
  void insertCells(int r, int column, int count, const Cell& blank, int end = -1);
  void deleteCells(int r, int column, int count, const Cell& blank, int end = -1);

  // Shows the alternate grid (blank the first time) or the normal one again.
  void setAlternate(bool on, const Cell& blank);
  bool alternate() const { return alternate_; }

  struct Moved {
    int shown = 0;
    int other = 0;
  };
  // Keeps the text around the cursor's row in view, and in the grid not shown
  // around `otherCursorRow`; returns how many rows each grid's content moved
  // up (the normal one's into the scrollback) so the cursors can follow.
  Moved resize(int rows, int columns, int cursorRow, int otherCursorRow, const Cell& blank);

  // Every line kept, the scrollback's oldest first and the screen's bottom row
  // last; the alternate grid has its rows alone.
  int lineCount() const { return history().size() + rows(); }
  std::span<const Cell> line(int index) const;
  const Scrollback& history() const { return alternate_ ? noHistory_ : history_; }
  // The number for good of the line at index 0 (lines dropped off the
  // scrollback shift indexes, not numbers); the alternate grid's rows take
  // the numbers of the normal screen's rows.
  std::int64_t firstLineNumber() const {
    return alternate_ ? history_.dropped() + history_.size() : history_.dropped();
  }

  Damage takeDamage();
  // Rows the whole screen moved up since the view last took the damage.
  int pendingScroll() const { return damage_.scrolled; }

 private:
  // Blanks the half of a double-width character that an edit at the
  // boundary before `column` would leave alone.
  void splitAt(int r, int column);
  void moveUp(int top, int bottom, int count, const Cell& blank, bool keep);
  // Resizes one grid's rows; returns how many rows left its top.
  int fit(std::vector<std::vector<Cell>>& grid, int rows, int cursorRow, const Cell& blank, bool keep);

  int columns_;
  std::vector<std::vector<Cell>> rows_;
  // The grid not shown: the alternate one until it is shown, then the normal one.
  std::vector<std::vector<Cell>> other_;
  bool alternate_ = false;
  Scrollback history_;
  Scrollback noHistory_{1};
  Damage damage_;
};
