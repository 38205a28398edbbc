#pragma once

#include <QRect>
#include <QRgb>

class QPainter;

// Line drawing, block elements and the DEC scan lines in a cell of their own:
// drawn to the cell's edges, so that lines meet their neighbours, where the
// font's glyphs (full-width in a Japanese font) would spill into the next
// cell. A host that counts these characters as one column gets them so; the
// service's, two columns wide, keep the font's glyphs.
inline bool drawnAsLines(char32_t ch) {
  return (ch >= 0x2500 && ch <= 0x259F) || (ch >= 0x23BA && ch <= 0x23BD) || ch == 0x25C6 || ch == 0x25AE;
}
void drawLines(QPainter& painter, const QRect& cell, char32_t ch, QRgb colour);
