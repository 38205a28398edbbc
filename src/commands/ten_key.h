#pragma once

#include <QString>

// The ten-key pad of the side panel: thirteen keys numbered from 1, laid out
// like a numeric keypad. Digits and "0" go out alone so the user can answer a
// menu with several keys; "E" and "M" end their line.
inline constexpr int kTenKeyCount = 13;

QString tenKeyCaption(int index);
// What a key sends, in one piece; empty for an index outside 1..13.
QString tenKeyText(int index);
