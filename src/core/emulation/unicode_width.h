#pragma once

#include <optional>

// Columns a character takes on a host that writes UTF-8 or EUC-JP and counts
// as terminals on Unix do, by Unicode's East Asian Width: wide and full-width
// characters two, ambiguous ones (Greek, Cyrillic, box drawing...) one unless
// `ambiguousWide`, all others one. Combining marks and zero-width format
// characters take none: they belong to the character before them. A
// replacement character stands for one undecodable byte and takes one column.
int unicodeCellWidth(char32_t ch, bool ambiguousWide);

// The one code point `base` followed by `mark` composes to (Unicode's
// canonical composition), if there is one.
std::optional<char32_t> composed(char32_t base, char32_t mark);
