#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <unordered_map>
#include <vector>

class QPainter;

// The glyphs of the terminal's characters, shaped once per character and
// font and reused on every paint. A character the font lacks comes from the
// fallback font the text engine picks for it, chosen once as well; one that
// no font has is drawn as the replacement character, so the host's text
// never leaves an empty gap.
class GlyphCache {
 public:
  // One glyph of a character, in a font of fonts(), placed relative to the
  // start of its cell on the baseline.
  struct Piece {
    int font = 0;
    quint32 index = 0;
    QPointF offset;
  };

  void setFont(const QFont& font);
  const std::vector<Piece>& pieces(char32_t ch);
  const QRawFont& font(int index) const { return fonts_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<Piece> shape(char32_t ch);
  int fontIndex(const QRawFont& font);

  QFont font_;
  std::vector<QRawFont> fonts_;
  std::unordered_map<char32_t, std::vector<Piece>> pieces_;
};

// Draws glyphs of cells in as few runs as the row's colours and fonts allow:
// add() the cells of a row, then draw() them all.
class GlyphBatch {
 public:
  void add(const std::vector<GlyphCache::Piece>& pieces, QRgb colour, QPointF at);
  void draw(QPainter& painter, const GlyphCache& cache);

 private:
  struct Run {
    QRgb colour = 0;
    int font = 0;
    QList<quint32> indexes;
    QList<QPointF> positions;
  };
  std::vector<Run> runs_;
  std::size_t used_ = 0;
};
