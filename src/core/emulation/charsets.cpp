/*
 * Keeps one character set per slot and translates each printed character through the slot that gl
 * selects.
 */
#include "core/emulation/charsets.h"

namespace {

// DEC Special Graphics from 0x5F (_) to 0x7E (~), as xterm shows them in Unicode; _ is a blank.
constexpr std::array<char32_t, 32> kDecGraphics{
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

}  // namespace

void Charsets::designate(int g, char16_t final) {
  Set set;
  switch (final) {
    case u'B':
    case u'1':
    case u'2':
      set = Set::Ascii;
      break;
    case u'A':
      set = Set::UnitedKingdom;
      break;
    case u'0':
      set = Set::DecGraphics;
      break;
    default:
      return;
  }
  // The mask keeps the index within the four slots, so 4 would land in slot 0.
  slots[static_cast<std::size_t>(g & 3)] = set;
}

char32_t Charsets::map(char32_t ch) const {
  switch (slots[static_cast<std::size_t>(gl)]) {
    case Set::UnitedKingdom:
      return ch == U'#' ? char32_t{0x00A3} : ch;
    case Set::DecGraphics:
      return ch >= 0x5F && ch <= 0x7E ? kDecGraphics[ch - 0x5F] : ch;
    default:
      return ch;
  }
}
