#pragma once

#include <QColor>

// The 16 colours of the text palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9..13 their light forms,
// 14 yellow, 15 white. Invalid outside 0..15.
QColor textPaletteColour(int index);
// The same colour as a plain value, for painting; `index` must be 0..15.
QRgb textPaletteRgb(int index);
// xterm's 256 colours, which a host's terminal paints with: its 16 (0 black,
// 1 red ... 7 grey, then their bright forms), a 6 x 6 x 6 cube and 24 greys.
// `index` must be 0..255.
QRgb xtermColourRgb(int index);
