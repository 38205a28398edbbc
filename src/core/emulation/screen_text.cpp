#include "core/emulation/screen_text.h"

#include <QChar>

#include <algorithm>
#include <limits>

namespace {

int widthOf(const Cell& cell) { return cell.half == CellHalf::Left ? 2 : 1; }

// The index into the line's characters of the first one at or after the column.
qsizetype charAt(const LineText& line, int column) {
  const auto it = std::lower_bound(line.columns.begin(), line.columns.end(), column);
  return it - line.columns.begin();
}

}  // namespace

LineText lineText(std::span<const Cell> cells) {
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1].ch == U' ' && cells[end - 1].half == CellHalf::Single) --end;
  LineText line;
  line.text.reserve(static_cast<qsizetype>(end));
  line.columns.reserve(end);
  for (std::size_t c = 0; c < end; ++c) {
    const Cell& cell = cells[c];
    if (cell.half == CellHalf::Right) continue;
    const int column = static_cast<int>(c);
    if (QChar::requiresSurrogates(cell.ch)) {
      line.text.append(QChar(QChar::highSurrogate(cell.ch)));
      line.text.append(QChar(QChar::lowSurrogate(cell.ch)));
      line.columns.insert(line.columns.end(), 2, column);
    } else {
      line.text.append(QChar(static_cast<char16_t>(cell.ch)));
      line.columns.push_back(column);
    }
  }
  return line;
}

QString cellsText(std::span<const Cell> cells, int from, int to) {
  const LineText line = lineText(cells);
  QString text;
  for (qsizetype i = 0; i < line.text.size(); ++i) {
    const int column = line.columns[static_cast<std::size_t>(i)];
    const int width = widthOf(cells[static_cast<std::size_t>(column)]);
    if (column + width > from && column < to) text.append(line.text.at(i));
  }
  return text;
}

QString rowText(const Screen& screen, int row) {
  return lineText(screen.line(screen.history().size() + row)).text;
}

QString rangeText(const Screen& screen, const TextRange& range) {
  if (range.empty()) return {};
  const std::int64_t first = std::max(range.start.line, screen.firstLineNumber());
  const std::int64_t last =
      std::min<std::int64_t>(range.end.line, screen.firstLineNumber() + screen.lineCount() - 1);
  QString text;
  for (std::int64_t number = first; number <= last; ++number) {
    if (number > first) text += QStringLiteral("\r\n");
    const int from = number == range.start.line ? range.start.column : 0;
    const int to = number == range.end.line ? range.end.column : std::numeric_limits<int>::max();
    text += cellsText(screen.line(static_cast<int>(number - screen.firstLineNumber())), from, to);
  }
  return text;
}

std::optional<TextRange> findText(const Screen& screen, QStringView needle, TextPosition from,
                                  bool backwards) {
  if (needle.isEmpty() || screen.lineCount() == 0) return std::nullopt;
  const std::int64_t base = screen.firstLineNumber();
  const int count = screen.lineCount();
  int index = static_cast<int>(std::clamp<std::int64_t>(from.line - base, -1, count));
  if (index < 0) {
    if (backwards) return std::nullopt;
    index = 0;
    from.column = 0;
  } else if (index >= count) {
    if (!backwards) return std::nullopt;
    index = count - 1;
    from.column = std::numeric_limits<int>::max();
  }
  const int step = backwards ? -1 : 1;
  for (int i = index; i >= 0 && i < count; i += step) {
    const std::span<const Cell> cells = screen.line(i);
    const LineText line = lineText(cells);
    qsizetype at = -1;
    if (backwards) {
      const qsizetype before = i == index ? charAt(line, from.column) - 1 : line.text.size() - 1;
      if (before >= 0) at = QStringView(line.text).lastIndexOf(needle, before, Qt::CaseInsensitive);
    } else {
      const qsizetype after = i == index ? charAt(line, from.column) : 0;
      at = QStringView(line.text).indexOf(needle, after, Qt::CaseInsensitive);
    }
    if (at < 0) continue;
    const int startColumn = line.columns[static_cast<std::size_t>(at)];
    const int lastColumn = line.columns[static_cast<std::size_t>(at + needle.size() - 1)];
    const int endColumn = lastColumn + widthOf(cells[static_cast<std::size_t>(lastColumn)]);
    return TextRange{{base + i, startColumn}, {base + i, endColumn}};
  }
  return std::nullopt;
}
