#include "core/emulation/unicode_width.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

// The data is ICU's: the Unicode Character Database of the system's ICU,
// the same tables the rest of the desktop uses.

int unicodeCellWidth(char32_t ch, bool ambiguousWide) {
  if (ch < 0x7F) return 1;
  if (ch == 0xFFFD) return 1;
  const auto c = static_cast<UChar32>(ch);
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    case U_EA_AMBIGUOUS:
      return ambiguousWide ? 2 : 1;
    default:
      return 1;
  }
}

std::optional<char32_t> composed(char32_t base, char32_t mark) {
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
  if (U_FAILURE(error)) return std::nullopt;
  const UChar32 joined = unorm2_composePair(nfc, static_cast<UChar32>(base), static_cast<UChar32>(mark));
  if (joined < 0) return std::nullopt;
  return static_cast<char32_t>(joined);
}
