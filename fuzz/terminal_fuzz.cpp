// Feeds the emulation a host's bytes in each encoding, decoded as a call
// decodes them, with resizes between, and traps when the cursor leaves the
// grid, a double-width character is cut in half (on the screen or in the
// scrollback), a cell holds what no cell may hold, or the same text given in
// two pieces leaves another screen than given at once.
#include "core/emulation/terminal.h"
#include "core/text_decoder.h"
#include "fuzz_input.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

constexpr int kHistory = 40;

bool cellHolds(const Cell& cell) {
  const char32_t ch = cell.ch;
  return ch >= 0x20 && ch != 0x7F && ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
}

void checkLine(std::span<const Cell> cells) {
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Cell& cell = cells[c];
    if (!cellHolds(cell)) __builtin_trap();
    if (cell.half == CellHalf::Left &&
        (c + 1 == cells.size() || cells[c + 1].half != CellHalf::Right || cells[c + 1].ch != cell.ch))
      __builtin_trap();
    if (cell.half == CellHalf::Right && (c == 0 || cells[c - 1].half != CellHalf::Left)) __builtin_trap();
  }
}

void check(const Terminal& terminal) {
  const Screen& screen = terminal.screen();
  const TerminalState& state = terminal.state();
  if (state.cursorRow() < 0 || state.cursorRow() >= screen.rows()) __builtin_trap();
  if (state.cursorColumn() < 0 || state.cursorColumn() >= screen.columns()) __builtin_trap();
  // The scrollback's lines, then the screen's rows.
  for (int i = 0; i < screen.lineCount(); ++i) checkLine(screen.line(i));
}

bool same(const Terminal& a, const Terminal& b) {
  const Screen& x = a.screen();
  const Screen& y = b.screen();
  if (a.state().cursorRow() != b.state().cursorRow() ||
      a.state().cursorColumn() != b.state().cursorColumn() || x.lineCount() != y.lineCount())
    return false;
  for (int i = 0; i < x.lineCount(); ++i) {
    const std::span<const Cell> l = x.line(i);
    const std::span<const Cell> m = y.line(i);
    if (!std::equal(l.begin(), l.end(), m.begin(), m.end())) return false;
  }
  return true;
}

}  // namespace

// The input: one byte for the call's text, two for the first grid, then
// steps: a byte below 0xF8 is the length of the host's next bytes, one from
// 0xF8 on a resize to the grid the next two bytes give.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t kind = input.byte();
  const CallText callText{static_cast<TextEncoding>(kind % 3), (kind & 4) != 0};
  const auto grid = [&input](int* rows, int* columns) {
    *rows = 1 + input.byte() % 40;
    *columns = 1 + input.byte() % 132;
  };
  int rows = 0;
  int columns = 0;
  grid(&rows, &columns);
  Terminal whole(rows, columns, kHistory);
  Terminal pieced(rows, columns, kHistory);
  whole.setCallText(callText);
  pieced.setCallText(callText);
  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(callText.encoding);

  while (!input.atEnd()) {
    const std::uint8_t step = input.byte();
    if (step >= 0xF8) {
      grid(&rows, &columns);
      whole.resize(rows, columns);
      pieced.resize(rows, columns);
    } else {
      const QString text = decoder->decode(input.take(step));
      whole.feed(text);
      // Cut where the step says, never inside a surrogate pair, as the component slices the text.
      qsizetype cut = text.isEmpty() ? 0 : step * 7 % (text.size() + 1);
      if (cut > 0 && cut < text.size() && text.at(cut - 1).isHighSurrogate()) ++cut;
      pieced.feed(QStringView(text).left(cut));
      pieced.feed(QStringView(text).mid(cut));
    }
    check(whole);
    if (!same(whole, pieced)) __builtin_trap();
  }
  return 0;
}
