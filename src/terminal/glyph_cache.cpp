/*
 * Shapes each character once into glyph pieces, then paints them grouped by colour and font. A
 * piece names its font by an index into the cache's font list, so a batch must be drawn with the
 * cache that supplied its pieces, and before setFont() empties that list.
 */
#include "terminal/glyph_cache.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

void GlyphCache::setFont(const QFont& font) {
  font_ = font;
  // Cached pieces hold indexes into fonts_, so the two are emptied together; a piece kept from
  // before would name the wrong font or none.
  fonts_.clear();
  pieces_.clear();
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The text engine answers a character no font has with glyph 0, the font's
// "missing" box, which some fonts draw as nothing at all.
bool missing(const std::vector<GlyphCache::Piece>& pieces) {
  // An empty result does not count as missing, so a character that yields no glyphs stays blank.
  return !pieces.empty() &&
         std::all_of(pieces.begin(), pieces.end(), [](const GlyphCache::Piece& p) { return p.index == 0; });
}

}  // namespace

const std::vector<GlyphCache::Piece>& GlyphCache::pieces(char32_t ch) {
  auto found = pieces_.find(ch);
  if (found == pieces_.end()) {
    std::vector<Piece> shaped = shape(ch);
    // The replacement's pieces are stored under ch too, so the fallback runs once per character.
    // Excluding kReplacement itself ends the recursion when the font lacks that as well.
    if (missing(shaped) && ch != kReplacement) shaped = pieces(kReplacement);
    found = pieces_.emplace(ch, std::move(shaped)).first;
  }
  return found->second;
}

std::vector<GlyphCache::Piece> GlyphCache::shape(char32_t ch) {
  const QString text = QString::fromUcs4(&ch, 1);
  QTextLayout layout(text, font_);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<Piece> pieces;
  if (!line.isValid()) return pieces;
  // Layout positions count from the top of the line; taking off the ascent makes offsets relative
  // to the baseline. With an ascent of 12, a glyph at y 12 gets offset 0.
  const QPointF baseline(0, line.ascent());
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const int font = fontIndex(run.rawFont());
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i)
      pieces.push_back({font, indexes[i], positions[i] - baseline});
  }
  return pieces;
}

int GlyphCache::fontIndex(const QRawFont& font) {
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == font) return static_cast<int>(i);
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size() - 1);
}

void GlyphBatch::add(const std::vector<GlyphCache::Piece>& pieces, QRgb colour, QPointF at) {
  for (const GlyphCache::Piece& piece : pieces) {
    Run* run = nullptr;
    // Only the first used_ runs belong to this batch. Red, green, red in one font makes two runs,
    // the third piece joining the first.
    for (std::size_t i = 0; i < used_ && !run; ++i)
      if (runs_[i].colour == colour && runs_[i].font == piece.font) run = &runs_[i];
    if (!run) {
      if (used_ == runs_.size()) runs_.emplace_back();
      run = &runs_[used_++];
      run->colour = colour;
      run->font = piece.font;
      run->indexes.clear();
      run->positions.clear();
    }
    run->indexes.append(piece.index);
    run->positions.append(at + piece.offset);
  }
}

void GlyphBatch::draw(QPainter& painter, const GlyphCache& cache) {
  for (std::size_t i = 0; i < used_; ++i) {
    const Run& run = runs_[i];
    QGlyphRun glyphs;
    glyphs.setRawFont(cache.font(run.font));
    glyphs.setGlyphIndexes(run.indexes);
    glyphs.setPositions(run.positions);
    painter.setPen(QColor::fromRgb(run.colour));
    // Positions already include each piece's place, hence the zero origin.
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
  }
  // Empties the batch but keeps the Run objects, which add() clears and reuses.
  used_ = 0;
}
