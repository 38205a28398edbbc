#pragma once

#include <cstdint>

// Colour of a cell, resolved when painted so that a change of colours redraws
// the text written in them: the component's current text or back colour
// (kDefaultColour); an index into the 16-colour text palette (below 16: the
// service's SGR colours); an entry of the host terminal's 256-colour table
// (kIndexedColour | n; kBrightWithBold marks the eight SGR 30-37 and 40-47
// give, which bold text shows in their bright form); or a colour of its own
// (kDirectColour | 0xRRGGBB).
using Colour = std::uint32_t;

inline constexpr Colour kDefaultColour = 0xFF;
inline constexpr Colour kIndexedColour = 1u << 24;
inline constexpr Colour kDirectColour = 2u << 24;
inline constexpr Colour kBrightWithBold = 1u << 8;
inline constexpr Colour kColourKind = 0xFFu << 24;

constexpr Colour indexedColour(int index) { return kIndexedColour | static_cast<Colour>(index & 0xFF); }
constexpr Colour directColour(int r, int g, int b) {
  return kDirectColour | static_cast<Colour>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

enum CellAttribute : std::uint16_t {
  kBold = 1 << 0,
  kUnderline = 1 << 1,
  kReverse = 1 << 2,
  kConcealed = 1 << 3,
  kDim = 1 << 4,
  kItalic = 1 << 5,
  kBlink = 1 << 6,
  kStrike = 1 << 7,
  // The underline's other styles; at most one underline bit is set.
  kDoubleUnderline = 1 << 8,
  kCurlyUnderline = 1 << 9,
  kDottedUnderline = 1 << 10,
  kDashedUnderline = 1 << 11,
  // Written on a host's xterm-class terminal, and drawn as xterm draws it:
  // bold in a bold face, the default colour not brightened by it.
  kHostTerminal = 1 << 15,
};

inline constexpr std::uint16_t kUnderlines =
    kUnderline | kDoubleUnderline | kCurlyUnderline | kDottedUnderline | kDashedUnderline;

// A double-byte character takes two cells: the left one carries it, the right
// one marks the place it covers.
enum class CellHalf : std::uint8_t { Single, Left, Right };

struct Pen {
  Colour fg = kDefaultColour;
  Colour bg = kDefaultColour;
  std::uint16_t attributes = 0;

  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Cell {
  char32_t ch = U' ';
  Colour fg = kDefaultColour;
  Colour bg = kDefaultColour;
  std::uint16_t attributes = 0;
  CellHalf half = CellHalf::Single;

  friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(sizeof(Cell) == 16, "a screen of cells is copied line by line into the history");
