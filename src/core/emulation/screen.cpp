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

void Screen::fillAll(const Cell& blank) {
  for (auto& cells : rows_) std::fill(cells.begin(), cells.end(), blank);
  touch(0, rows() - 1);
}

void Screen::scrollUp(int top, int bottom, int count, const Cell& blank) {
  moveUp(top, bottom, count, blank, top == 0);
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

void Screen::insertCells(int r, int column, int count, const Cell& blank) {
  count = std::min(count, columns_ - column);
  if (count <= 0) return;
  splitAt(r, column);
  Cell* cells = row(r);
  std::move_backward(cells + column, cells + columns_ - count, cells + columns_);
  std::fill(cells + column, cells + column + count, blank);
  if (cells[columns_ - 1].half == CellHalf::Left) cells[columns_ - 1] = blank;
  touch(r);
}

void Screen::deleteCells(int r, int column, int count, const Cell& blank) {
  count = std::min(count, columns_ - column);
  if (count <= 0) return;
  splitAt(r, column);
  splitAt(r, column + count);
  Cell* cells = row(r);
  std::move(cells + column + count, cells + columns_, cells + column);
  std::fill(cells + columns_ - count, cells + columns_, blank);
  touch(r);
}

int Screen::resize(int rows, int columns, int cursorRow, const Cell& blank) {
  rows = std::max(1, rows);
  columns = std::max(1, columns);
  if (columns != columns_) {
    for (auto& cells : rows_) {
      cells.resize(static_cast<std::size_t>(columns), blank);
      if (cells.back().half == CellHalf::Left) cells.back() = blank;
    }
    columns_ = columns;
  }
  int movedUp = 0;
  if (rows < this->rows()) {
    // Rows below the cursor go first; then the top rows leave into the scrollback.
    const int surplus = this->rows() - rows;
    const int below = std::min(surplus, std::max(0, this->rows() - 1 - cursorRow));
    rows_.resize(rows_.size() - static_cast<std::size_t>(below));
    movedUp = surplus - below;
    for (int i = 0; i < movedUp; ++i) {
      std::vector<Cell> leaving = std::move(rows_[static_cast<std::size_t>(i)]);
      history_.push(leaving);
    }
    rows_.erase(rows_.begin(), rows_.begin() + movedUp);
  } else {
    rows_.resize(static_cast<std::size_t>(rows),
                 std::vector<Cell>(static_cast<std::size_t>(columns_), blank));
  }
  damage_ = {};
  touch(0, this->rows() - 1);
  return movedUp;
}

std::span<const Cell> Screen::line(int index) const {
  if (index < history_.size()) return history_.line(index);
  const auto& cells = rows_[static_cast<std::size_t>(index - history_.size())];
  return {cells.data(), cells.size()};
}
