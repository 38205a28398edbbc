/*
 * Paints one character cell's lines, blocks or simple shapes with the painter instead of a font
 * glyph. drawLines builds a short-lived Lines object, which derives the stroke width and the
 * middle from the cell, and picks a shape method by the character's code. Most box characters
 * become up to four arms looked up in a table, each drawn by itself but with regard to the arms
 * across it, so that they join. Straight parts are filled rectangles on whole pixels; curves and
 * slanted edges turn antialiasing on between save and restore.
 */
#include "terminal/box_drawing.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The arms of U+2500..U+257F from the cell's middle: two bits each for up,
// right, down and left (from the top bits): 0 none, 1 light, 2 heavy, 3 double.
constexpr std::array<std::uint8_t, 128> kArms{
    0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x14, 0x24, 0x18, 0x28,
    0x05, 0x06, 0x09, 0x0A, 0x50, 0x60, 0x90, 0xA0, 0x41, 0x42, 0x81, 0x82, 0x54, 0x64, 0x94, 0x58,
    0x98, 0xA4, 0x68, 0xA8, 0x45, 0x46, 0x85, 0x49, 0x89, 0x86, 0x4A, 0x8A, 0x15, 0x16, 0x25, 0x26,
    0x19, 0x1A, 0x29, 0x2A, 0x51, 0x52, 0x61, 0x62, 0x91, 0x92, 0xA1, 0xA2, 0x55, 0x56, 0x65, 0x66,
    0x95, 0x59, 0x99, 0x96, 0xA5, 0x5A, 0x69, 0xA6, 0x6A, 0x9A, 0xA9, 0xAA, 0x11, 0x22, 0x44, 0x88,
    0x33, 0xCC, 0x34, 0x1C, 0x3C, 0x07, 0x0D, 0x0F, 0x70, 0xD0, 0xF0, 0x43, 0xC1, 0xC3, 0x74, 0xDC,
    0xFC, 0x47, 0xCD, 0xCF, 0x37, 0x1D, 0x3F, 0x73, 0xD1, 0xF3, 0x77, 0xDD, 0xFF, 0x14, 0x05, 0x41,
    0x50, 0x00, 0x00, 0x00, 0x01, 0x40, 0x10, 0x04, 0x02, 0x80, 0x20, 0x08, 0x21, 0x48, 0x12, 0x84,
};

// Each value is the shift that brings that arm's two bits to the bottom, as weight() needs. U+250C
// has 0x14: shifted by 4 and by 2 it gives 1 for right and down, and the other two arms give 0.
enum Arm { kUp = 6, kRight = 4, kDown = 2, kLeft = 0 };
constexpr int kDouble = 3;

int weight(std::uint8_t arms, Arm arm) { return arms >> arm & 3; }

// The dashed lines: how many dashes, for U+2504..U+250B and U+254C..U+254F.
int dashesOf(char32_t ch) {
  if (ch >= 0x2504 && ch <= 0x2507) return 3;
  if (ch >= 0x2508 && ch <= 0x250B) return 4;
  if (ch >= 0x254C && ch <= 0x254F) return 2;
  return 0;
}

class Lines {
 public:
  // The light stroke is an eighth of the cell's width, rounded down but at least one pixel: 1 for
  // a cell 10 wide, 2 for one 16 wide.
  Lines(QPainter& painter, const QRect& cell, QRgb colour)
      : painter_(painter),
        cell_(cell),
        colour_(QColor::fromRgb(colour)),
        light_(std::max(1, cell.width() / 8)),
        cx_(cell.left() + cell.width() / 2),
        cy_(cell.top() + cell.height() / 2) {}

  void box(char32_t ch) {
    const std::uint8_t arms = kArms[ch - 0x2500];
    // These three cases must leave before the loop. The table holds plain arms for dashed lines
    // and rounded corners, which the loop would draw solid and square, and zeros for the
    // diagonals, which it would not draw at all.
    if (const int dashes = dashesOf(ch)) return dashed(arms, dashes);
    if (ch >= 0x2571 && ch <= 0x2573) return diagonals(ch);
    if (ch >= 0x256D && ch <= 0x2570) return arc(arms);
    for (const Arm arm : {kUp, kRight, kDown, kLeft}) {
      const int w = weight(arms, arm);
      if (w == kDouble) {
        doubleArm(arms, arm);
      } else if (w > 0) {
        singleArm(arms, arm, w);
      }
    }
  }

  void block(char32_t ch) {
    const QRect c = cell_;
    const int w = c.width();
    const int h = c.height();
    // The last two arguments say into how many parts the width and height are divided. Both edges
    // are rounded the same way, so neighbouring parts share an edge: a cell 9 wide halves into
    // columns 0 to 3 and 4 to 8. One is subtracted because a QRect made from two points includes
    // the second.
    auto part = [&](int x0, int y0, int x1, int y1, int eighthsW, int eighthsH) {
      // Fractions of the cell in eighths, from its top left.
      const int left = c.left() + x0 * w / eighthsW;
      const int top = c.top() + y0 * h / eighthsH;
      const int right = c.left() + x1 * w / eighthsW;
      const int bottom = c.top() + y1 * h / eighthsH;
      painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), colour_);
    };
    if (ch == 0x2580) return part(0, 0, 1, 1, 1, 2);
    // The lower blocks grow upwards: U+2581 starts at 7 of 8 and U+2588 at 0, the whole cell. The
    // left blocks after them shrink instead, from seven eighths at U+2589 to one at U+258F.
    if (ch >= 0x2581 && ch <= 0x2588) return part(0, 8 - static_cast<int>(ch - 0x2580), 1, 8, 1, 8);
    if (ch >= 0x2589 && ch <= 0x258F) return part(0, 0, 8 - static_cast<int>(ch - 0x2588), 1, 8, 1);
    if (ch == 0x2590) return part(1, 0, 2, 1, 2, 1);
    if (ch >= 0x2591 && ch <= 0x2593) {
      QColor shade = colour_;
      // Alpha 64, 128 and 192 of 255: about a quarter, a half and three quarters.
      shade.setAlpha(64 * static_cast<int>(ch - 0x2590));
      return painter_.fillRect(c, shade);
    }
    if (ch == 0x2594) return part(0, 0, 1, 1, 1, 8);
    if (ch == 0x2595) return part(7, 0, 8, 1, 8, 1);
    // Quadrants U+2596..U+259F: bits for upper left, upper right, lower left, lower right.
    static constexpr std::array<std::uint8_t, 10> kQuadrants{0b0010, 0b0001, 0b1000, 0b1011, 0b1001,
                                                             0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
    // The returns above have taken everything below U+2596, so the index starts at 0. U+259A has
    // index 4, 0b1001: upper left and lower right.
    const std::uint8_t q = kQuadrants[ch - 0x2596];
    if (q & 0b1000) part(0, 0, 1, 1, 2, 2);
    if (q & 0b0100) part(1, 0, 2, 1, 2, 2);
    if (q & 0b0010) part(0, 1, 1, 2, 2, 2);
    if (q & 0b0001) part(1, 1, 2, 2, 2, 2);
  }

  // The DEC scan lines 1, 3, 7 and 9 of a cell of nine.
  void scanLine(char32_t ch) {
    static constexpr std::array<int, 4> kScans{0, 2, 6, 8};
    // The last term moves from the top of a ninth to its middle: a cell 18 high gets its lines at
    // 1, 5, 13 and 17.
    const int y = cell_.top() + kScans[ch - 0x23BA] * cell_.height() / 9 + cell_.height() / 18;
    horizontal(cell_.left(), cell_.right() + 1, y, light_);
  }

  void diamond() {
    const int r = std::min(cell_.width(), cell_.height()) / 2;
    const QPolygon shape({{cx_, cy_ - r}, {cx_ + r, cy_}, {cx_, cy_ + r}, {cx_ - r, cy_}});
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour_);
    painter_.drawPolygon(shape);
    painter_.restore();
  }

  void rectangle() {
    const int w = std::max(1, cell_.width() / 2);
    const int h = cell_.height() * 2 / 3;
    painter_.fillRect(QRect(cx_ - w / 2, cy_ - h / 2, w, h), colour_);
  }

 private:
  int thickness(int w) const { return w == 2 ? std::max(2, light_ * 2) : light_; }

  // A line across [x0, x1) or [y0, y1), centred on the given position.
  void horizontal(int x0, int x1, int y, int t) {
    if (x1 > x0) painter_.fillRect(QRect(x0, y - t / 2, x1 - x0, t), colour_);
  }
  void vertical(int y0, int y1, int x, int t) {
    if (y1 > y0) painter_.fillRect(QRect(x - t / 2, y0, t, y1 - y0), colour_);
  }

  // A light or heavy arm reaches past the middle as far as the widest line
  // across it, so that the two meet without a gap.
  void singleArm(std::uint8_t arms, Arm arm, int w) {
    const int t = thickness(w);
    const bool upright = arm == kUp || arm == kDown;
    int reach = 0;
    for (const Arm other : upright ? std::array<Arm, 2>{kLeft, kRight} : std::array<Arm, 2>{kUp, kDown}) {
      const int ow = weight(arms, other);
      // A missing arm has weight 0 and counts as light, so the reach is at least 1 and the halves
      // of a straight line overlap at the middle. With light_ 2, a heavy line across is 4 thick
      // and gives a reach of 2.
      reach = std::max(reach, ow == kDouble ? light_ + light_ / 2 + 1 : (thickness(ow) + 1) / 2);
    }
    const QRect c = cell_;
    switch (arm) {
      case kUp:
        return vertical(c.top(), cy_ + reach, cx_, t);
      case kDown:
        return vertical(cy_ - reach, c.bottom() + 1, cx_, t);
      case kLeft:
        return horizontal(c.left(), cx_ + reach, cy_, t);
      case kRight:
        return horizontal(cx_ - reach, c.right() + 1, cy_, t);
    }
  }

  // Two light lines a line's width either side of the middle; each stops
  // short of, or runs on to, the lines across it so that corners and
  // crossings close as a double frame does.
  void doubleArm(std::uint8_t arms, Arm arm) {
    // For U+2554 (right and down) the upper line starts at cx_ - d, as nothing goes up, and the
    // lower one at cx_ + d. The downward lines start at cy_ - d on the left and cy_ + d on the
    // right, which closes an outer and an inner corner. Left and up arms add 1 because the end is
    // exclusive.
    const int d = light_;
    const bool up = weight(arms, kUp) != 0;
    const bool down = weight(arms, kDown) != 0;
    const bool left = weight(arms, kLeft) != 0;
    const bool right = weight(arms, kRight) != 0;
    const QRect c = cell_;
    switch (arm) {
      case kRight:
        horizontal(up ? cx_ + d : cx_ - d, c.right() + 1, cy_ - d, light_);
        return horizontal(down ? cx_ + d : cx_ - d, c.right() + 1, cy_ + d, light_);
      case kLeft:
        horizontal(c.left(), (up ? cx_ - d : cx_ + d) + 1, cy_ - d, light_);
        return horizontal(c.left(), (down ? cx_ - d : cx_ + d) + 1, cy_ + d, light_);
      case kUp:
        vertical(c.top(), (left ? cy_ - d : cy_ + d) + 1, cx_ - d, light_);
        return vertical(c.top(), (right ? cy_ - d : cy_ + d) + 1, cx_ + d, light_);
      case kDown:
        vertical(left ? cy_ + d : cy_ - d, c.bottom() + 1, cx_ - d, light_);
        return vertical(right ? cy_ + d : cy_ - d, c.bottom() + 1, cx_ + d, light_);
    }
  }

  void dashed(std::uint8_t arms, int dashes) {
    const bool across = weight(arms, kLeft) != 0;
    const int t = thickness(weight(arms, across ? kLeft : kUp));
    const int length = across ? cell_.width() : cell_.height();
    for (int i = 0; i < dashes; ++i) {
      const int from = i * length / dashes;
      // The gap follows each dash, the last one too, so the pattern runs on into the next cell. A
      // length of 12 with 3 dashes starts them at 0, 4 and 8, each 3 long with a gap of 1.
      const int to = from + std::max(1, length / dashes - std::max(1, length / (dashes * 4)));
      if (across) {
        horizontal(cell_.left() + from, cell_.left() + to, cy_, t);
      } else {
        vertical(cell_.top() + from, cell_.top() + to, cx_, t);
      }
    }
  }

  // A rounded corner: from the middle of one edge to the middle of the other, bent at the cell's middle.
  void arc(std::uint8_t arms) {
    const QRect& c = cell_;
    // An odd stroke filled from whole pixels has its centre half a pixel past cx_ or cy_; the same
    // shift here lines the curve up with the straight arms of the neighbouring cells.
    const QPointF vertical(cx_ + (light_ % 2 ? 0.5 : 0.0), weight(arms, kUp) ? c.top() : c.bottom() + 1);
    const QPointF horizontal(weight(arms, kLeft) ? c.left() : c.right() + 1, cy_ + (light_ % 2 ? 0.5 : 0.0));
    QPainterPath path(vertical);
    path.quadTo(QPointF(vertical.x(), horizontal.y()), horizontal);
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    // A flat cap ends the stroke at the cell's edge.
    painter_.setPen(QPen(colour_, light_, Qt::SolidLine, Qt::FlatCap));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
    painter_.restore();
  }

  void diagonals(char32_t ch) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(QPen(colour_, light_));
    // QRectF's right and bottom are the true edges, where QRect's are one pixel less, so the lines
    // run from corner to corner. U+2573 passes both tests and gets both lines.
    const QRectF c(cell_);
    if (ch != 0x2572) painter_.drawLine(c.topRight(), c.bottomLeft());
    if (ch != 0x2571) painter_.drawLine(c.topLeft(), c.bottomRight());
    painter_.restore();
  }

  QPainter& painter_;
  QRect cell_;
  QColor colour_;
  int light_;
  int cx_;
  int cy_;
};

}  // namespace

void drawLines(QPainter& painter, const QRect& cell, char32_t ch, QRgb colour) {
  Lines lines(painter, cell, colour);
  if (ch >= 0x2500 && ch <= 0x257F) return lines.box(ch);
  if (ch >= 0x2580 && ch <= 0x259F) return lines.block(ch);
  if (ch >= 0x23BA && ch <= 0x23BD) return lines.scanLine(ch);
  if (ch == 0x25C6) return lines.diamond();
  // Whatever no range above took ends here; of the characters drawnAsLines() accepts, that is
  // U+25AE alone.
  lines.rectangle();
}
