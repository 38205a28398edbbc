/*
 * Turns characters into positioned glyphs and paints them grouped by colour and font. pieces()
 * shapes a character on its first request and afterwards answers from the map; its glyphs name
 * their font by an index into fonts_, which the batch hands back to the cache when drawing.
 * Setting a font empties both, so a batch has to be drawn before the font changes. shape() also
 * leaves the width in advance_, which pieces() reads right after the call.
 */
#include "terminal/glyph_cache.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Code points end at 0x10FFFF, so the face sits above them without overlap: bold italic A is
// 0x03000041.
constexpr int kFaceShift = 24;

constexpr char32_t kBackslash = U'\\';

// A font made to stand in for one of code page 932 draws U+005C with the
// strokes of its ¥.
bool drawsBackslashAsYen(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("\\\u00A5"));
  if (glyphs.size() != 2 || glyphs[0] == 0 || glyphs[1] == 0) return false;
  const QPainterPath backslash = raw.pathForGlyph(glyphs[0]);
  const QPainterPath yen = raw.pathForGlyph(glyphs[1]);
  // Equal path element counts and heights within half a pixel pass for the same drawing; the glyph
  // indexes may differ even then.
  return backslash.elementCount() == yen.elementCount() &&
         qAbs(backslash.boundingRect().height() - yen.boundingRect().height()) < 0.5;
}

// The text engine answers a character no font has with glyph 0, the font's
// "missing" box, which some fonts draw as nothing at all.
bool missing(const std::vector<GlyphCache::Piece>& pieces) {
  return !pieces.empty() &&
         std::all_of(pieces.begin(), pieces.end(), [](const GlyphCache::Piece& p) { return p.index == 0; });
}

}  // namespace

void GlyphCache::setFont(const QFont& font) {
  font_ = font;
  const int cellWidth = std::max(1, QFontMetrics(font).horizontalAdvance(QLatin1Char('M')));
  // The system's monospaced font, as small as its characters need to be to take one column.
  narrowFont_ = QFont(QStringLiteral("monospace"));
  // The font may be set in points, where its own pixelSize() is -1; QFontInfo gives the size in
  // use.
  const int pixels = QFontInfo(font).pixelSize();
  narrowFont_.setPixelSize(pixels);
  const int narrowWidth = QFontMetrics(narrowFont_).horizontalAdvance(QLatin1Char('M'));
  // Scales down in proportion, rounding down: 16 pixels with a width of 10 for a cell of 8 gives
  // 12.
  if (narrowWidth > cellWidth) narrowFont_.setPixelSize(std::max(1, pixels * cellWidth / narrowWidth));
  wideBeyond_ = 1.5 * cellWidth;
  // All three derive from the old font. fonts_ and pieces_ go together, since the pieces hold
  // indexes into fonts_.
  backslashFont_.reset();
  fonts_.clear();
  pieces_.clear();
}

void GlyphCache::setBackslash(bool on) {
  if (on == backslash_) return;
  backslash_ = on;
  // Only the backslash looks different now, so its eight faces are dropped and the rest stays
  // shaped.
  for (int face = 0; face < kFaces; ++face)
    pieces_.erase(kBackslash | static_cast<char32_t>(face) << kFaceShift);
}

// The terminal's own font, unless it draws the backslash as its ¥; then the
// first of its substitutes (the fonts it stands for) that does not.
QFont GlyphCache::backslashFont() {
  if (!backslashFont_) {
    backslashFont_ = font_;
    if (drawsBackslashAsYen(font_)) {
      QStringList candidates = QFont::substitutes(font_.family());
      candidates << QStringLiteral("monospace");
      for (const QString& family : candidates) {
        QFont candidate = font_;
        candidate.setFamilies({family});
        // Qt answers a family that is not installed with another font, so the resolved name is
        // compared. "monospace" is an alias that resolves to some other name, hence its exemption
        // below.
        const bool installed =
            QRawFont::fromFont(candidate).familyName().compare(family, Qt::CaseInsensitive) == 0;
        if ((installed || family == QLatin1String("monospace")) && !drawsBackslashAsYen(candidate)) {
          backslashFont_ = candidate;
          break;
        }
      }
    }
  }
  return *backslashFont_;
}

// The reference stays good while other characters are added, as the map does not move its
// elements; setFont() ends it, and setBackslash() may for the backslash.
const std::vector<GlyphCache::Piece>& GlyphCache::pieces(char32_t ch, int face) {
  const char32_t key = ch | static_cast<char32_t>(face) << kFaceShift;
  auto found = pieces_.find(key);
  if (found == pieces_.end()) {
    std::vector<Piece> shaped = shape(ch, face, font_);
    // A full-width glyph in one column would cover the next cell: the
    // monospaced font's narrow one is taken where it has one.
    if ((face & kOneColumn) && advance_ > wideBeyond_) {
      // This call overwrites advance_, so the test below measures the narrow glyph.
      std::vector<Piece> narrow = shape(ch, face, narrowFont_);
      if (!missing(narrow) && advance_ <= wideBeyond_) shaped = std::move(narrow);
    }
    // The recursion goes one level deep, because the replacement character itself is not replaced.
    if (missing(shaped) && ch != kReplacement) shaped = pieces(kReplacement, face);
    found = pieces_.emplace(key, std::move(shaped)).first;
  }
  return found->second;
}

std::vector<GlyphCache::Piece> GlyphCache::shape(char32_t ch, int face, QFont font) {
  const QString text = QString::fromUcs4(&ch, 1);
  // Compared before bold and italic are set, which would make the font differ from font_.
  if (ch == kBackslash && backslash_ && font == font_) font = backslashFont();
  if (face & kBoldFace) font.setBold(true);
  if (face & kItalicFace) font.setItalic(true);
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  std::vector<Piece> pieces;
  advance_ = 0;
  if (!line.isValid()) return pieces;
  advance_ = line.horizontalAdvance();
  // The layout measures from the top of the line; taking off the ascent makes the offsets relative
  // to the baseline.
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
    for (std::size_t i = 0; i < used_ && !run; ++i)
      if (runs_[i].colour == colour && runs_[i].font == piece.font) run = &runs_[i];
    if (!run) {
      // Runs past used_ are left from earlier draws and are reused, so their lists are cleared.
      // The pointer is taken after growing, which may move the runs.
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
    // The positions already include each cell's place, so the origin is zero.
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
  }
  used_ = 0;
}
