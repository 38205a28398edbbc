#pragma once

#include "core/emulation/cell.h"
#include "core/emulation/screen.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A place between two cells: a line by its number for good (see
// Screen::firstLineNumber) and a column boundary, 0 before the first cell.
struct TextPosition {
  std::int64_t line = 0;
  int column = 0;

  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The cells from start up to end, across lines.
struct TextRange {
  TextPosition start;
  TextPosition end;

  bool empty() const { return !(start < end); }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A line's characters up to its last non-blank cell, each with the column of
// its cell: a double-width character is one character over two columns.
struct LineText {
  QString text;
  std::vector<int> columns;  // one per UTF-16 unit
};

LineText lineText(std::span<const Cell> cells);
// The characters of cells [from, to); a double-width character cut by either
// end is taken whole.
QString cellsText(std::span<const Cell> cells, int from, int to);
// A screen row as text, for tests and the screen's copy.
QString rowText(const Screen& screen, int row);
// The text of a range with CR LF between its lines, as the host ends them.
QString rangeText(const Screen& screen, const TextRange& range);

// The next occurrence of needle (case ignored) after `from`, or before it when
// backwards, in the scrollback and the screen; a match lies within a line.
std::optional<TextRange> findText(const Screen& screen, QStringView needle, TextPosition from,
                                  bool backwards);
