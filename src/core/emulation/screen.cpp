#include "core/emulation/screen.h"

#include <algorithm>

Screen::Screen(int rows, int columns, int historyLimit)
    : columns_(std::max(1, columns)),
      rows_(static_cast<std::size_t>(std::max(1, rows)),
            std::vector<Cell>(static_cast<std::size_t>(columns_))),
      history_(historyLimit) {
  touch(0, this->rows() - 1);
}

void Screen::touch(int first, int last) {
  if (damage_.rowsEmpty()) {
    damage_.firstRow = first;
    damage_.lastRow = last;
  } else {
    damage_.firstRow = std::min(damage_.firstRow, first);
    damage_.lastRow = std::max(damage_.lastRow, last);
  }
}

Damage Screen::takeDamage() {
  const Damage taken = damage_;
  damage_ = {};
  return taken;
}

void Screen::splitAt(int r, int column) {
  if (column <= 0 || column >= columns_) return;
  Cell* cells = row(r);
  if (cells[column].half != CellHalf::Right) return;
  cells[column - 1].ch = U' ';
  cells[column - 1].half = CellHalf::Single;
  cells[column].ch = U' ';
  cells[column].half = CellHalf::Single;
}

void Screen::fill(int r, int from, int to, const Cell& blank) {
  from = std::clamp(from, 0, columns_);
  to = std::clamp(to, from, columns_);
  if (from == to) return;
  splitAt(r, from);
  splitAt(r, to);
  std::fill(row(r) + from, row(r) + to, blank);
  touch(r);
}

// One row is filled and copied to the others: a copy of whole rows is the faster.
void Screen::fillAll(const Cell& blank) {
  std::fill(rows_.front().begin(), rows_.front().end(), blank);
  for (std::size_t r = 1; r < rows_.size(); ++r)
    std::copy(rows_.front().begin(), rows_.front().end(), rows_[r].begin());
  touch(0, rows() - 1);
}

void Screen::scrollUp(int top, int bottom, int count, const Cell& blank) {
  moveUp(top, bottom, count, blank, top == 0 && !alternate_);
}

void Screen::deleteRows(int top, int bottom, int count, const Cell& blank) {
  moveUp(top, bottom, count, blank, false);
}

void Screen::moveUp(int top, int bottom, int count, const Cell& blank, bool keep) {
  count = std::min(count, bottom - top + 1);
  if (count <= 0) return;
  const auto first = rows_.begin() + top;
  for (int i = 0; i < count; ++i) {
    auto& leaving = rows_[static_cast<std::size_t>(top + i)];
    if (keep) history_.push(leaving);
    leaving.assign(static_cast<std::size_t>(columns_), blank);
  }
  std::rotate(first, first + count, rows_.begin() + bottom + 1);
  if (top == 0 && bottom == rows() - 1) {
    // Rows changed earlier moved up with the rest; only the new rows at the bottom are fresh.
    damage_.scrolled += count;
    if (!damage_.rowsEmpty()) {
      damage_.firstRow = std::max(0, damage_.firstRow - count);
      damage_.lastRow -= count;
    }
    touch(bottom - count + 1, bottom);
  } else {
    touch(top, bottom);
  }
}

void Screen::scrollDown(int top, int bottom, int count, const Cell& blank) {
  count = std::min(count, bottom - top + 1);
  if (count <= 0) return;
  const auto end = rows_.begin() + bottom + 1;
  std::rotate(rows_.begin() + top, end - count, end);
  for (int i = 0; i < count; ++i)
    std::fill(rows_[static_cast<std::size_t>(top + i)].begin(),
              rows_[static_cast<std::size_t>(top + i)].end(), blank);
  touch(top, bottom);
}

void Screen::scrollColumnsUp(int top, int bottom, int left, int right, int count, const Cell& blank) {
  count = std::min(count, bottom - top + 1);
  if (count <= 0 || left > right) return;
  for (int r = top; r <= bottom; ++r) {
    splitAt(r, left);
    splitAt(r, right + 1);
  }
  for (int r = top; r + count <= bottom; ++r)
    std::copy(row(r + count) + left, row(r + count) + right + 1, row(r) + left);
  for (int r = bottom - count + 1; r <= bottom; ++r) std::fill(row(r) + left, row(r) + right + 1, blank);
  touch(top, bottom);
}

void Screen::scrollColumnsDown(int top, int bottom, int left, int right, int count, const Cell& blank) {
  count = std::min(count, bottom - top + 1);
  if (count <= 0 || left > right) return;
  for (int r = top; r <= bottom; ++r) {
    splitAt(r, left);
    splitAt(r, right + 1);
  }
  for (int r = bottom; r - count >= top; --r)
    std::copy(row(r - count) + left, row(r - count) + right + 1, row(r) + left);
  for (int r = top; r < top + count; ++r) std::fill(row(r) + left, row(r) + right + 1, blank);
  touch(top, bottom);
}

void Screen::insertCells(int r, int column, int count, const Cell& blank, int end) {
  if (end < 0 || end > columns_) end = columns_;
  count = std::min(count, end - column);
  if (count <= 0) return;
  splitAt(r, column);
  splitAt(r, end);
  Cell* cells = row(r);
  std::move_backward(cells + column, cells + end - count, cells + end);
  std::fill(cells + column, cells + column + count, blank);
  if (cells[end - 1].half == CellHalf::Left) cells[end - 1] = blank;
  touch(r);
}

void Screen::deleteCells(int r, int column, int count, const Cell& blank, int end) {
  if (end < 0 || end > columns_) end = columns_;
  count = std::min(count, end - column);
  if (count <= 0) return;
  splitAt(r, column);
  splitAt(r, column + count);
  splitAt(r, end);
  Cell* cells = row(r);
  std::move(cells + column + count, cells + end, cells + column);
  std::fill(cells + end - count, cells + end, blank);
  touch(r);
}

void Screen::setAlternate(bool on, const Cell& blank) {
  if (on == alternate_) return;
  if (on && other_.size() != rows_.size())
    other_.assign(rows_.size(), std::vector<Cell>(static_cast<std::size_t>(columns_), blank));
  std::swap(rows_, other_);
  alternate_ = on;
  damage_ = {};
  touch(0, rows() - 1);
}

Screen::Moved Screen::resize(int rows, int columns, int cursorRow, int otherCursorRow, const Cell& blank) {
  rows = std::max(1, rows);
  columns = std::max(1, columns);
  if (columns != columns_) {
    for (auto* grid : {&rows_, &other_}) {
      for (auto& cells : *grid) {
        cells.resize(static_cast<std::size_t>(columns), blank);
        if (cells.back().half == CellHalf::Left) cells.back() = blank;
      }
    }
    columns_ = columns;
  }
  Moved moved;
  moved.shown = fit(rows_, rows, cursorRow, blank, !alternate_);
  if (!other_.empty()) moved.other = fit(other_, rows, otherCursorRow, blank, alternate_);
  damage_ = {};
  touch(0, this->rows() - 1);
  return moved;
}

int Screen::fit(std::vector<std::vector<Cell>>& grid, int rows, int cursorRow, const Cell& blank, bool keep) {
  const int now = static_cast<int>(grid.size());
  if (rows >= now) {
    grid.resize(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(columns_), blank));
    return 0;
  }
  // Rows below the cursor go first; then the top rows leave (into the scrollback).
  const int surplus = now - rows;
  const int below = std::min(surplus, std::max(0, now - 1 - cursorRow));
  grid.resize(grid.size() - static_cast<std::size_t>(below));
  const int movedUp = surplus - below;
  if (keep) {
    for (int i = 0; i < movedUp; ++i) {
      std::vector<Cell> leaving = std::move(grid[static_cast<std::size_t>(i)]);
      history_.push(leaving);
    }
  }
  grid.erase(grid.begin(), grid.begin() + movedUp);
  return movedUp;
}

std::span<const Cell> Screen::line(int index) const {
  const Scrollback& kept = history();
  if (index < kept.size()) return kept.line(index);
  const auto& cells = rows_[static_cast<std::size_t>(index - kept.size())];
  return {cells.data(), cells.size()};
}
