#include "core/emulation/scrollback.h"

#include <algorithm>
#include <utility>

Scrollback::Scrollback(int limit) : limit_(std::max(1, limit)) {}

std::span<const Cell> Scrollback::line(int index) const {
  const auto& row = lines_[static_cast<std::size_t>((head_ + index) % size())];
  return {row.data(), row.size()};
}

void Scrollback::push(std::vector<Cell>& row) {
  if (size() < limit_) {
    lines_.push_back(std::move(row));
    row = {};
    return;
  }
  std::swap(lines_[static_cast<std::size_t>(head_)], row);
  head_ = (head_ + 1) % limit_;
  ++dropped_;
}
