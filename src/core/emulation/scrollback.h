#pragma once

#include "core/emulation/cell.h"

#include <cstdint>
#include <span>
#include <vector>

// The lines that scrolled off the top of the screen, oldest first, up to a
// limit; beyond it the oldest line goes and its buffer is handed back for
// the screen's new line, so a steady stream of output allocates nothing.
class Scrollback {
 public:
  static constexpr int kDefaultLimit = 10000;

  explicit Scrollback(int limit = kDefaultLimit);

  int size() const { return static_cast<int>(lines_.size()); }
  // How many lines have fallen off the top since the start: a line's number
  // for good is dropped() plus its index.
  std::int64_t dropped() const { return dropped_; }
  std::span<const Cell> line(int index) const;

  // Keeps `row` as the newest line; `row` receives a buffer to reuse, empty
  // until the limit is reached.
  void push(std::vector<Cell>& row);

 private:
  std::vector<std::vector<Cell>> lines_;
  int head_ = 0;
  int limit_;
  std::int64_t dropped_ = 0;
};
