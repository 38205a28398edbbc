#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

// The glyphs of the terminal's characters, shaped once per character, face
// and font and reused on every paint. A character the font lacks comes from
// the fallback font the text engine picks for it, chosen once as well; one
// that no font has is drawn as the replacement character, so the host's text
// never leaves an empty gap.
class GlyphCache {
 public:
  // How a host's terminal draws a character: in its bold or italic face; in
  // one column, where a full-width glyph gives way to a narrow one.
  enum Face : int { kRegular = 0, kBoldFace = 1, kItalicFace = 2, kOneColumn = 4 };
  static constexpr int kFaces = 8;

  // One glyph of a character, in a font of fonts(), placed relative to the
  // start of its cell on the baseline.
  struct Piece {
    int font = 0;
    quint32 index = 0;
    QPointF offset;
  };

  void setFont(const QFont& font);
  // Whether U+005C shows as a backslash: on calls in UTF-8 and EUC-JP, where
  // a host means one by it. On code page 932 calls it is the font's own,
  // which a Japanese font draws as ¥, as the service means it.
  void setBackslash(bool on);
  const std::vector<Piece>& pieces(char32_t ch, int face = kRegular);
  const QRawFont& font(int index) const { return fonts_[static_cast<std::size_t>(index)]; }

 private:
  // Shapes in the font; advance_ is then the glyphs' width.
  std::vector<Piece> shape(char32_t ch, int face, QFont font);
  int fontIndex(const QRawFont& font);
  QFont backslashFont();

  QFont font_;
  QFont narrowFont_;
  qreal wideBeyond_ = 1;
  qreal advance_ = 0;
  bool backslash_ = false;
  std::optional<QFont> backslashFont_;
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
