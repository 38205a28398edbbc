#include "core/emulation/graphic_rendition.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// SGR colours 0..7 (black, red, green, yellow, blue, magenta, cyan, white)
// in the text palette, whose order is black, blue, green, cyan, red...
constexpr std::array<Colour, 8> kAnsiToPalette{0, 4, 2, 6, 1, 5, 3, 7};
constexpr Colour kBright = 8;

void setAttribute(Pen& pen, std::uint16_t bits, bool on) {
  pen.attributes = static_cast<std::uint16_t>(on ? pen.attributes | bits : pen.attributes & ~bits);
}

void serviceRendition(Pen& pen, const VtSequence& s) {
  const int count = std::max(1, s.paramCount);
  for (int i = 0; i < count; ++i) {
    const int p = s.rawParam(i);
    if (p == 0) {
      pen = Pen{};
    } else if (p == 1) {
      setAttribute(pen, kBold, true);
    } else if (p == 4) {
      setAttribute(pen, kUnderline, true);
    } else if (p == 7) {
      setAttribute(pen, kReverse, true);
    } else if (p == 8) {
      setAttribute(pen, kConcealed, true);
    } else if (p == 22) {
      setAttribute(pen, kBold, false);
    } else if (p == 24) {
      setAttribute(pen, kUnderline, false);
    } else if (p == 27) {
      setAttribute(pen, kReverse, false);
    } else if (p == 28) {
      setAttribute(pen, kConcealed, false);
    } else if (p >= 30 && p <= 37) {
      pen.fg = kAnsiToPalette[static_cast<std::size_t>(p - 30)];
    } else if (p == 39) {
      pen.fg = kDefaultColour;
    } else if (p >= 40 && p <= 47) {
      pen.bg = kAnsiToPalette[static_cast<std::size_t>(p - 40)];
    } else if (p == 49) {
      pen.bg = kDefaultColour;
    } else if (p >= 90 && p <= 97) {
      pen.fg = kAnsiToPalette[static_cast<std::size_t>(p - 90)] + kBright;
    } else if (p >= 100 && p <= 107) {
      pen.bg = kAnsiToPalette[static_cast<std::size_t>(p - 100)] + kBright;
    } else if ((p == 38 || p == 48) && s.rawParam(i + 1) == 5) {
      // 256-colour form: its first 16 are the palette; the rest has no place here.
      const int index = s.rawParam(i + 2);
      if (index < 16) {
        const Colour colour =
            kAnsiToPalette[static_cast<std::size_t>(index % 8)] + (index >= 8 ? kBright : 0);
        (p == 38 ? pen.fg : pen.bg) = colour;
      }
      i += 2;
    } else if ((p == 38 || p == 48) && s.rawParam(i + 1) == 2) {
      i += 4;  // a direct colour, which the palette cannot show
    }
  }
}

// The colour of a 38 or 48 at parameter i, as xterm reads it: 5 and an index,
// or 2 and red, green and blue; each as sub-parameters of the 38 (with or
// without a colour space before the red), of the code after it, or as
// parameters of their own. `i` is left on the last parameter used. Nothing
// when the form or a value is out of range.
std::optional<Colour> extendedColour(const VtSequence& s, int& i) {
  auto neededFor = [](int code) { return code == 5 ? 1 : code == 2 ? 3 : 0; };
  int code = -1;
  std::array<int, 3> values{-1, -1, -1};
  if (const int subs = s.subParameters(i); subs > 0) {
    code = s.rawParam(i + 1);
    const int skip = code == 2 && subs > 4 ? 1 : 0;
    for (int n = 0; n < neededFor(code); ++n)
      if (2 + n + skip <= subs) values[static_cast<std::size_t>(n)] = s.rawParam(i + 2 + n + skip);
    i += subs;
  } else if (i + 1 < s.paramCount) {
    ++i;
    code = s.rawParam(i);
    if (const int subs = s.subParameters(i); subs > 0) {
      const int skip = code == 2 && subs > 3 ? 1 : 0;
      for (int n = 0; n < neededFor(code); ++n)
        if (1 + n + skip <= subs) values[static_cast<std::size_t>(n)] = s.rawParam(i + 1 + n + skip);
      i += subs;
    } else {
      for (int n = 0; n < neededFor(code); ++n)
        if (i + 1 + n < s.paramCount) values[static_cast<std::size_t>(n)] = s.rawParam(i + 1 + n);
      i += neededFor(code);
    }
  }
  const auto valid = [](int v) { return v >= 0 && v <= 255; };
  if (code == 5 && valid(values[0])) return indexedColour(values[0]);
  if (code == 2 && valid(values[0]) && valid(values[1]) && valid(values[2]))
    return directColour(values[0], values[1], values[2]);
  return std::nullopt;
}

// SGR 4 with a sub-parameter: 0 none, 1 single, 2 double, 3 curly, 4 dotted, 5 dashed.
void underlineStyle(Pen& pen, int style) {
  static constexpr std::array<std::uint16_t, 6> kStyles{
      0, kUnderline, kDoubleUnderline, kCurlyUnderline, kDottedUnderline, kDashedUnderline};
  if (style < 0 || style >= static_cast<int>(kStyles.size())) return;
  setAttribute(pen, kUnderlines, false);
  setAttribute(pen, kStyles[static_cast<std::size_t>(style)], true);
}

void xtermRendition(Pen& pen, const VtSequence& s) {
  const int count = std::max(1, s.paramCount);
  for (int i = 0; i < count; ++i) {
    const int p = s.rawParam(i);
    const int subs = s.subParameters(i);
    if (p == 38 || p == 48) {
      if (const std::optional<Colour> colour = extendedColour(s, i)) (p == 38 ? pen.fg : pen.bg) = *colour;
      continue;
    }
    if (p == 4 && subs > 0) {
      underlineStyle(pen, s.rawParam(i + 1));
      i += subs;
      continue;
    }
    if (subs > 0) {  // sub-parameters nothing else takes: the code is ignored whole
      i += subs;
      continue;
    }
    switch (p) {
      case 0:
        pen = Pen{};
        break;
      case 1:
        setAttribute(pen, kBold, true);
        break;
      case 2:
        setAttribute(pen, kDim, true);
        break;
      case 3:
        setAttribute(pen, kItalic, true);
        break;
      case 4:
        underlineStyle(pen, 1);
        break;
      case 5:
      case 6:
        setAttribute(pen, kBlink, true);
        break;
      case 7:
        setAttribute(pen, kReverse, true);
        break;
      case 8:
        setAttribute(pen, kConcealed, true);
        break;
      case 9:
        setAttribute(pen, kStrike, true);
        break;
      case 21:
        underlineStyle(pen, 2);
        break;
      case 22:
        setAttribute(pen, kBold | kDim, false);
        break;
      case 23:
        setAttribute(pen, kItalic, false);
        break;
      case 24:
        setAttribute(pen, kUnderlines, false);
        break;
      case 25:
        setAttribute(pen, kBlink, false);
        break;
      case 27:
        setAttribute(pen, kReverse, false);
        break;
      case 28:
        setAttribute(pen, kConcealed, false);
        break;
      case 29:
        setAttribute(pen, kStrike, false);
        break;
      case 39:
        pen.fg = kDefaultColour;
        break;
      case 49:
        pen.bg = kDefaultColour;
        break;
      default:
        if (p >= 30 && p <= 37) {
          pen.fg = indexedColour(p - 30) | kBrightWithBold;
        } else if (p >= 40 && p <= 47) {
          pen.bg = indexedColour(p - 40);
        } else if (p >= 90 && p <= 97) {
          pen.fg = indexedColour(p - 90 + 8);
        } else if (p >= 100 && p <= 107) {
          pen.bg = indexedColour(p - 100 + 8);
        }
        break;
    }
  }
}

}  // namespace

void applyGraphicRendition(Pen& pen, const VtSequence& sequence, bool xterm) {
  if (xterm) {
    xtermRendition(pen, sequence);
  } else {
    serviceRendition(pen, sequence);
  }
}
