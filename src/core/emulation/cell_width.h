#pragma once

// Columns a character takes: its length in code page 932. ASCII and
// half-width katakana are one byte there, every other character two: box
// drawing, circled digits, Greek and the symbols included, which Unicode
// width tables count as one and so break the host's framed menus.
// A replacement character stands for one undecodable byte and takes one
// column; a character code page 932 lacks counts as two.
constexpr int cellWidth(char32_t ch) {
  if (ch < 0x80) return 1;
  if (ch >= 0xFF61 && ch <= 0xFF9F) return 1;  // half-width katakana
  if (ch == 0xFFFD) return 1;
  if (ch == 0xA5 || ch == 0x203E) return 1;  // typed as YEN SIGN and OVERLINE, sent as 0x5C and 0x7E
  return 2;
}
