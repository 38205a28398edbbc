#pragma once

#include <cstdint>

// Colour of a cell: an index into the 16-colour text palette, or the
// component's current text or back colour, resolved when painted so that a
// change of colours redraws the text written in them.
inline constexpr std::uint8_t kDefaultColour = 0xFF;

enum CellAttribute : std::uint8_t {
  kBold = 1 << 0,
  kUnderline = 1 << 1,
  kReverse = 1 << 2,
  kConcealed = 1 << 3,
};

// A double-byte character takes two cells: the left one carries it, the right
// one marks the place it covers.
enum class CellHalf : std::uint8_t { Single, Left, Right };

struct Pen {
  std::uint8_t fg = kDefaultColour;
  std::uint8_t bg = kDefaultColour;
  std::uint8_t attributes = 0;

  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Cell {
  char32_t ch = U' ';
  std::uint8_t fg = kDefaultColour;
  std::uint8_t bg = kDefaultColour;
  std::uint8_t attributes = 0;
  CellHalf half = CellHalf::Single;

  friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(sizeof(Cell) == 8, "a screen of cells is copied line by line into the history");
