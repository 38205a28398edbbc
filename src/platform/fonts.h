#pragma once

// Maps the font names the settings use to the Japanese fonts a Debian desktop
// has, so "ＭＳ ゴシック" and its kin draw with full-width glyphs at 2:1.
void installFontSubstitutions();
