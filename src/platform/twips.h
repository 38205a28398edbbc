#pragma once

#include <cmath>

// Window positions and sizes are given in twips (1440 to the inch); on screen a
// twip is 1/15 of a logical pixel (96 dpi).
inline constexpr int kTwipsPerPixel = 15;

inline int twipsToPixels(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }
inline int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }
