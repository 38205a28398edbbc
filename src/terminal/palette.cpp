/*
 * Looks colours up in one constant table, either as a checked QColor or as a plain value.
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

}  // namespace

QColor textPaletteColour(int index) {
  // The range is checked here because textPaletteRgb indexes the table unchecked; a default QColor
  // is the invalid one.
  if (index < 0 || index >= static_cast<int>(kPalette.size())) return {};
  return QColor::fromRgb(textPaletteRgb(index));
}

QRgb textPaletteRgb(int index) { return kPalette[static_cast<std::size_t>(index)]; }
