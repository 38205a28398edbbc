#pragma once

#include <array>
#include <cstdint>

// The VT100's character sets: four slots G0..G3, each holding one of the
// sets a host designates (ESC ( ) * + followed by B, A, 0, 1 or 2), and the
// slot GL printing takes its characters from (SO chooses G1, SI G0).
struct Charsets {
  // US ASCII (B; the alternate ROM's sets 1 and 2 show as ASCII too, as on
  // xterm), the United Kingdom's (A: # is £) and DEC Special Graphics (0):
  // line drawing and a few symbols in place of `_` to `~`.
  enum class Set : std::uint8_t { Ascii, UnitedKingdom, DecGraphics };

  std::array<Set, 4> slots{};
  int gl = 0;

  // Sets slot g (0..3) to the set a designation's final character names;
  // other finals (the national sets of later terminals) change nothing.
  void designate(int g, char16_t final);
  bool active() const { return slots[static_cast<std::size_t>(gl)] != Set::Ascii; }
  // The character printing `ch` (ASCII) gives in the set in GL.
  char32_t map(char32_t ch) const;

  friend bool operator==(const Charsets&, const Charsets&) = default;
};
