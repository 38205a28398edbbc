/*
 * Keeps two colour tables fixed at compile time and looks entries up by index; only the QColor
 * lookup checks its range.
 */
#include "terminal/palette.h"

#include <array>

namespace {

constexpr std::array<QRgb, 16> kPalette{
    qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
};

constexpr std::array<QRgb, 256> xtermColours() {
  std::array<QRgb, 256> colours{
      qRgb(0, 0, 0),       qRgb(205, 0, 0),   qRgb(0, 205, 0),   qRgb(205, 205, 0),
      qRgb(0, 0, 238),     qRgb(205, 0, 205), qRgb(0, 205, 205), qRgb(229, 229, 229),
      qRgb(127, 127, 127), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(92, 92, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
  };
  constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  // The red level changes slowest and the blue fastest. Entry 110 is i = 94: 94 / 36 = 2, 15 % 6 =
  // 3 and 94 % 6 = 4, which gives (135, 175, 215).
  for (int i = 0; i < 216; ++i)
    colours[static_cast<std::size_t>(16 + i)] =
        qRgb(kLevels[static_cast<std::size_t>(i / 36)], kLevels[static_cast<std::size_t>(i / 6 % 6)],
             kLevels[static_cast<std::size_t>(i % 6)]);
  // The greys run from 8 to 238, so the ramp repeats neither black nor white.
  for (int i = 0; i < 24; ++i)
    colours[static_cast<std::size_t>(232 + i)] = qRgb(8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
  return colours;
}

constexpr std::array<QRgb, 256> kXtermColours = xtermColours();

}  // namespace

QColor textPaletteColour(int index) {
  // This test must come first, as textPaletteRgb indexes the array unchecked.
  if (index < 0 || index >= static_cast<int>(kPalette.size())) return {};
  return QColor::fromRgb(textPaletteRgb(index));
}

QRgb textPaletteRgb(int index) { return kPalette[static_cast<std::size_t>(index)]; }

// The cast turns a negative index into a huge one, so callers must keep the range.
QRgb xtermColourRgb(int index) { return kXtermColours[static_cast<std::size_t>(index)]; }
