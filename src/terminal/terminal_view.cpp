#include "terminal/terminal_view.h"

#include "core/emulation/terminal.h"
#include "core/text_decoder.h"
#include "terminal/box_drawing.h"
#include "terminal/cell_metrics.h"
#include "terminal/find_bar.h"
#include "terminal/palette.h"
#include "terminal/program_keys.h"
#include "terminal/terminal_accessible.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kWheelLines = 3;
// Output coming faster than this is shown once per frame, not once per read:
// text streaming by is read by no one, and every frame of a scrolling screen
// costs the display server a copy of the whole grid.
constexpr int kFrameMs = 33;
// A stream's next read usually comes within this much of its frame falling
// due and shows the frame itself; the timer waits that long for it.
constexpr int kFrameSlackMs = 4;
// The scroll bar follows growing scrollback this often: its slider hardly
// moves per line, and painting it costs more than a frame of text.
constexpr int kScrollBarMs = 250;
// Qt's raster engine hands a fill of more than about 96 pixel lines to its
// thread pool; waking those threads costs far more than the fill itself.
constexpr int kFillBand = 64;
constexpr int kBright = 8;

int widthOf(const Cell& cell) { return cell.half == CellHalf::Left ? 2 : 1; }

QString characterText(char32_t ch) {
  if (!QChar::requiresSurrogates(ch)) return QString(QChar(static_cast<char16_t>(ch)));
  const QChar pair[2] = {QChar(QChar::highSurrogate(ch)), QChar(QChar::lowSurrogate(ch))};
  return QString(pair, 2);
}

void fillOnThisThread(QPainter& painter, const QRect& rect, QRgb colour) {
  for (int y = rect.top(); y <= rect.bottom(); y += kFillBand)
    painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(kFillBand, rect.bottom() + 1 - y)),
                     QColor(colour));
}

int shiftState(Qt::KeyboardModifiers modifiers) {
  return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) | (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

// X11 desktops put Num Lock on the Mod2 modifier; elsewhere it counts as on,
// where the keypad types digits.
bool numLockOn(const QKeyEvent& event) {
  constexpr quint32 kX11Mod2 = 0x10;
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  return !x11 || (event.nativeModifiers() & kX11Mod2) != 0;
}

std::optional<MouseReports::Button> reportedButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseReports::Left;
    case Qt::MiddleButton:
      return MouseReports::Middle;
    case Qt::RightButton:
      return MouseReports::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

TerminalView::TerminalView(Terminal& terminal, Clock& clock, QWidget* parent)
    : QWidget(parent),
      terminal_(terminal),
      clock_(clock),
      scrollBar_(new QScrollBar(Qt::Vertical, this)),
      findBar_(new FindBar(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
  frame_.setSingleShot(true);
  connect(&frame_, &ClockTimer::timeout, this, &TerminalView::showFrame);
  blink_.setSingleShot(true);
  connect(&blink_, &ClockTimer::timeout, this, &TerminalView::blinkTick);
  scrollBarDue_.setSingleShot(true);
  scrollBarDue_.setInterval(kScrollBarMs);
  connect(&scrollBarDue_, &ClockTimer::timeout, this, &TerminalView::followScrollback);
  scrollBar_->setObjectName(QStringLiteral("scrollBar"));
  scrollBar_->setCursor(Qt::ArrowCursor);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  scrollBar_->installEventFilter(this);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!syncing_) scrollTo(terminal_.screen().history().size() - value);
  });
  connect(findBar_, &FindBar::findRequested, this, &TerminalView::find);
  connect(findBar_, &FindBar::closed, this, [this] { setFocus(Qt::OtherFocusReason); });
  syncScrollBar();
  applySize();
  new TerminalTextEvents(this);
}

// --- look and size ---

void TerminalView::setColours(int text, int back) {
  textIndex_ = text;
  backIndex_ = back;
  update();
}

void TerminalView::setTerminalFont(const QString& face, double points) {
  const TerminalCell cell = terminalCell(face, points);
  setFont(cell.font);
  cell_ = cell.size;
  ascent_ = cell.ascent;
  glyphs_.setFont(cell.font);
  applySize();
  update();
}

void TerminalView::setFitToGrid(bool on) {
  fitToGrid_ = on;
  applySize();
}

void TerminalView::gridChanged() {
  clearSelection();
  offset_ = 0;
  syncScrollBar();
  applySize();
  terminal_.screen().takeDamage();
  update();
  Q_EMIT pageMoved();
}

int TerminalView::scrollBarWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QSize TerminalView::gridFrame() const { return {2 * kMargin + scrollBarWidth(), 2 * kMargin}; }

QSize TerminalView::gridPixels() const {
  const Screen& screen = terminal_.screen();
  return QSize(screen.columns() * cell_.width(), screen.rows() * cell_.height()) + gridFrame();
}

QSize TerminalView::sizeHint() const { return gridPixels(); }

void TerminalView::applySize() {
  if (fitToGrid_) {
    setFixedSize(gridPixels());
  } else {
    setMinimumSize(cell_.width() + 2 * kMargin + scrollBarWidth(), cell_.height() + 2 * kMargin);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  updateGeometry();
  placeChildren();
}

void TerminalView::resizeEvent(QResizeEvent*) { placeChildren(); }

void TerminalView::placeChildren() {
  followCursor();
  const int bar = scrollBarWidth();
  scrollBar_->setGeometry(width() - bar, 0, bar, visibleHeight());
  const QSize wanted = findBar_->sizeHint();
  const int findWidth = std::min(wanted.width() + 80, width() - bar);
  findBar_->setGeometry(width() - bar - findWidth, 0, findWidth, wanted.height());
}

// --- following the screen ---

int TerminalView::visibleHeight() const {
  // A grid kept at its own size may reach past the window's edge, which cuts it.
  const QWidget* parent = parentWidget();
  return parent ? std::clamp(parent->height() - y(), 0, height()) : height();
}

int TerminalView::visibleRows() const {
  return std::max(1, (visibleHeight() - 2 * kMargin) / cell_.height());
}

void TerminalView::followCursor() {
  const int rows = terminal_.screen().rows();
  const int shown = visibleRows();
  const int cursorRow = terminal_.state().cursorRow();
  int first = firstRow_;
  if (cursorRow < first) first = cursorRow;
  if (cursorRow >= first + shown) first = cursorRow - shown + 1;
  first = std::clamp(first, 0, std::max(0, rows - shown));
  if (first == firstRow_) return;
  firstRow_ = first;
  update();
}

int TerminalView::rowAt(int y) const { return firstRow_ + (y - kMargin) / cell_.height(); }

void TerminalView::screenChanged() {
  followCursor();
  followInputModes();
  if (offset_ != 0) {
    offset_ = 0;
    repaintAll_ = true;
    syncScrollBar();
  }
  // Output after a frame's time shows at once, so a steady stream paints from
  // within its own reads; the timer wakes the program only for output after
  // which nothing more came.
  const qint64 since = lastFrameAt_ < 0 ? kFrameMs : clock_.elapsedMs() - lastFrameAt_;
  if (since >= kFrameMs) {
    showFrame();
  } else if (!frame_.isActive()) {
    frame_.start(kFrameMs + kFrameSlackMs - since);
  }
  Q_EMIT outputShown();
}

void TerminalView::showFrame() {
  frame_.stop();
  lastFrameAt_ = clock_.elapsedMs();
  Screen& screen = terminal_.screen();
  const Damage damage = screen.takeDamage();
  const int cursorRow = std::min(terminal_.state().cursorRow(), screen.rows() - 1);
  const int cursorBefore = cursorRowPainted_ - damage.scrolled;
  cursorRowPainted_ = cursorRow;
  // Lines also reach the scrollback from a scrolling region at the top, which scrolls no pixels.
  if (screen.history().size() != scrollBar_->maximum() && !scrollBarDue_.isActive()) scrollBarDue_.start();
  // Painted at once, so that output arriving before the paint cannot leave
  // rows of two different moments on the screen.
  if (repaintAll_ || offset_ != 0 || damage.scrolled >= screen.rows() || !preedit_.isEmpty()) {
    repaintAll_ = false;
    repaint(rowsRect(0, screen.rows() - 1));
    return;
  }
  if (damage.scrolled > 0) scroll(0, -damage.scrolled * cell_.height(), rowsRect(0, screen.rows() - 1));
  QRegion dirty = rowsRect(cursorRow, cursorRow);
  if (cursorBefore >= 0) dirty += rowsRect(cursorBefore, cursorBefore);
  if (!damage.rowsEmpty()) dirty += rowsRect(damage.firstRow, damage.lastRow);
  repaint(dirty);
}

QRect TerminalView::rowsRect(int first, int last) const {
  return {0, cellRect(first, 0, 1).top(), width() - scrollBarWidth(), (last - first + 1) * cell_.height()};
}

// Once the scrollback is long, many new lines move the slider by less than a
// pixel: the bar is repainted only when its slider would move. It may then
// count a few lines less than the scrollback holds, so it is brought up to
// date before the user takes hold of it.
void TerminalView::followScrollback() {
  const int history = terminal_.screen().history().size();
  const int shown = scrollBar_->maximum();
  if (offset_ == 0 && scrollBar_->value() == shown && sliderRect(history) == sliderRect(shown)) return;
  syncScrollBar();
}

QRect TerminalView::sliderRect(int lines) const {
  QStyleOptionSlider option;
  option.initFrom(scrollBar_);
  option.orientation = Qt::Vertical;
  option.subControls = QStyle::SC_All;
  option.minimum = 0;
  option.maximum = lines;
  option.sliderPosition = lines;
  option.sliderValue = lines;
  option.pageStep = terminal_.screen().rows();
  option.singleStep = 1;
  return scrollBar_->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                             scrollBar_);
}

bool TerminalView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollBar_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
    syncScrollBar();
  return QWidget::eventFilter(watched, event);
}

void TerminalView::syncScrollBar() {
  const Screen& screen = terminal_.screen();
  const int history = screen.history().size();
  offset_ = std::clamp(offset_, 0, history);
  syncing_ = true;
  scrollBar_->setRange(0, history);
  scrollBar_->setPageStep(screen.rows());
  scrollBar_->setValue(history - offset_);
  syncing_ = false;
}

void TerminalView::scrollTo(int offset) {
  const int clamped = std::clamp(offset, 0, terminal_.screen().history().size());
  if (clamped == offset_) return;
  offset_ = clamped;
  syncScrollBar();
  update();
  Q_EMIT pageMoved();
}

int TerminalView::topLine() const {
  const Screen& screen = terminal_.screen();
  return screen.lineCount() - screen.rows() - offset_;
}

// --- painting ---

QRect TerminalView::cellRect(int row, int column, int width) const {
  return {kMargin + column * cell_.width(), kMargin + (row - firstRow_) * cell_.height(),
          width * cell_.width(), cell_.height()};
}

TerminalView::Defaults TerminalView::defaults() const {
  const bool reverse = terminal_.state().reverseScreen();
  return {reverse ? backIndex_ : textIndex_, reverse ? textIndex_ : backIndex_};
}

QRgb TerminalView::defaultRgb(bool text) const {
  const Defaults d = defaults();
  return textPaletteRgb(text ? d.text : d.back);
}

QRgb TerminalView::rgbOf(Colour colour, bool text, const Defaults& d) const {
  if (colour == kDefaultColour) return textPaletteRgb(text ? d.text : d.back);
  switch (colour & kColourKind) {
    case kIndexedColour: {
      const int index = static_cast<int>(colour & 0xFF);
      if (const std::optional<std::uint32_t> own = terminal_.state().hostPaletteEntry(index))
        return 0xFF000000 | *own;
      return xtermColourRgb(index);
    }
    case kDirectColour:
      return 0xFF000000 | (colour & 0xFFFFFF);
    default:
      return textPaletteRgb(static_cast<int>(colour & 0x0F));
  }
}

// The service's bold is the bright form of its colour, the default text
// colour's too; a host's terminal brightens only the eight colours of SGR
// 30-37 (xterm's boldColors) and shows faint text at two thirds.
QRgb TerminalView::foreground(const Cell& cell, const Defaults& d) const {
  const bool bold = (cell.attributes & kBold) != 0;
  if ((cell.attributes & kHostTerminal) == 0) {
    if (cell.fg != kDefaultColour && cell.fg >= 16) return rgbOf(cell.fg, true, d);
    int palette = cell.fg == kDefaultColour ? d.text : static_cast<int>(cell.fg);
    if (bold && palette < kBright) palette += kBright;
    return textPaletteRgb(palette);
  }
  Colour colour = cell.fg;
  if (bold && (colour & kBrightWithBold) != 0 && (colour & 0xFF) < kBright) colour += kBright;
  const QRgb rgb = rgbOf(colour, true, d);
  if ((cell.attributes & kDim) == 0) return rgb;
  return qRgb(qRed(rgb) * 2 / 3, qGreen(rgb) * 2 / 3, qBlue(rgb) * 2 / 3);
}

int TerminalView::faceOf(const Cell& cell) {
  if ((cell.attributes & kHostTerminal) == 0) return GlyphCache::kRegular;
  return ((cell.attributes & kBold) != 0 ? GlyphCache::kBoldFace : 0) |
         ((cell.attributes & kItalic) != 0 ? GlyphCache::kItalicFace : 0) |
         (cell.half == CellHalf::Single ? GlyphCache::kOneColumn : 0);
}

void TerminalView::paintEvent(QPaintEvent* event) {
  const Screen& screen = terminal_.screen();
  glyphs_.setBackslash(terminal_.state().callText().encoding != TextEncoding::Cp932);
  QPainter painter(this);
  fillOnThisThread(painter, event->rect(), defaultRgb(false));
  // Beside the grid only the scroll bar's see-through parts show this view.
  const QRect area = event->rect() & QRect(0, 0, width() - scrollBarWidth(), height());
  if (area.isEmpty()) return;
  // A paint of its own (an exposure, a selection) between a scroll and its
  // frame shows rows the frame would then move again.
  if (screen.pendingScroll() > 0) repaintAll_ = true;
  const int first = std::max(0, rowAt(area.top()));
  const int last = std::min(screen.rows() - 1, rowAt(area.bottom()));
  for (int row = first; row <= last; ++row) paintRow(painter, row);
  if (offset_ == 0) {
    paintCursor(painter);
    paintPreedit(painter);
  }
}

void TerminalView::paintRow(QPainter& painter, int row) {
  const Screen& screen = terminal_.screen();
  const int index = topLine() + row;
  const std::int64_t number = screen.firstLineNumber() + index;
  const std::span<const Cell> cells = screen.line(index);
  const int columns = std::min<int>(screen.columns(), static_cast<int>(cells.size()));
  const Defaults d = defaults();
  const QRgb back = textPaletteRgb(d.back);
  const int baseline = cellRect(row, 0, 1).top() + ascent_;
  bool blinking = false;
  // A run of cells on the same back colour is filled at once.
  QRect fill;
  QRgb fillColour = back;
  for (int column = 0; column < columns; ++column) {
    const Cell& cell = cells[static_cast<std::size_t>(column)];
    if (cell.half == CellHalf::Right) continue;
    const int width = std::min(widthOf(cell), columns - column);
    const bool selected = TextPosition{number, column} < selection_.end &&
                          selection_.start < TextPosition{number, column + width};
    QRgb fg = foreground(cell, d);
    QRgb bg = rgbOf(cell.bg, false, d);
    if (((cell.attributes & kReverse) != 0) != selected) std::swap(fg, bg);
    if (cell.attributes & kConcealed) fg = bg;
    if (cell.attributes & kBlink) {
      blinking = true;
      if (!blinkOn_) fg = bg;
    }
    const QRect rect = cellRect(row, column, width);
    if (bg != fillColour || fill.right() + 1 != rect.left()) {
      if (fillColour != back && fill.isValid()) painter.fillRect(fill, QColor(fillColour));
      fill = rect;
      fillColour = bg;
    } else {
      fill.setRight(rect.right());
    }
    // The service's underline leaves blanks alone; xterm's runs under them.
    const bool host = (cell.attributes & kHostTerminal) != 0;
    if ((cell.attributes & (kUnderlines | kStrike)) != 0 && (host || cell.ch != U' '))
      decorations_.push_back({rect, fg, cell.attributes});
    if (cell.ch == U' ') continue;
    if (cell.half == CellHalf::Single && drawnAsLines(cell.ch)) {
      lineCells_.push_back({rect, cell.ch, fg});
      continue;
    }
    batch_.add(glyphs_.pieces(cell.ch, faceOf(cell)), fg, QPointF(rect.left(), baseline));
  }
  if (fillColour != back && fill.isValid()) painter.fillRect(fill, QColor(fillColour));
  for (const LineCell& lines : lineCells_) drawLines(painter, lines.rect, lines.ch, lines.colour);
  lineCells_.clear();
  batch_.draw(painter, glyphs_);
  for (const Decoration& decoration : decorations_) paintDecoration(painter, decoration);
  decorations_.clear();
  noteBlinking(row, blinking);
}

// Underlines at the cell's bottom in their style, strike-through at the middle of the small letters.
void TerminalView::paintDecoration(QPainter& painter, const Decoration& d) const {
  const QRect& r = d.rect;
  const QColor colour(d.colour);
  painter.setPen(colour);
  const int y = r.bottom();
  if (d.attributes & kUnderline) {
    painter.drawLine(r.left(), y, r.right(), y);
  } else if (d.attributes & kDoubleUnderline) {
    painter.drawLine(r.left(), y, r.right(), y);
    painter.drawLine(r.left(), y - 2, r.right(), y - 2);
  } else if (d.attributes & kCurlyUnderline) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const int phase = (x - kMargin) % 4;
      painter.drawPoint(x, y - (phase == 1 || phase == 2 ? 1 : 0) - (phase == 2 ? 1 : 0));
    }
  } else if (d.attributes & (kDottedUnderline | kDashedUnderline)) {
    const int period = d.attributes & kDottedUnderline ? 2 : 4;
    for (int x = r.left(); x <= r.right(); ++x)
      if ((x - kMargin) % period < period / 2) painter.drawPoint(x, y);
  }
  if (d.attributes & kStrike) {
    const int middle = r.top() + ascent_ - ascent_ / 3;
    painter.drawLine(r.left(), middle, r.right(), middle);
  }
}

// Blinking text and a blinking cursor share one timer, running only while
// something shown blinks: on for 600 ms, off for 300, as xterm's.
void TerminalView::noteBlinking(int row, bool blinking) {
  if (blinkingRows_.size() != static_cast<std::size_t>(terminal_.screen().rows()))
    blinkingRows_.assign(static_cast<std::size_t>(terminal_.screen().rows()), false);
  blinkingRows_[static_cast<std::size_t>(row)] = blinking;
  if (blinking && !blink_.isActive()) blink_.start(blinkOn_ ? kBlinkOnMs : kBlinkOffMs);
}

bool TerminalView::cursorBlinks() const {
  const TerminalState& state = terminal_.state();
  return state.cursorBlinks() && state.cursorVisible() && hasFocus() && offset_ == 0;
}

void TerminalView::blinkTick() {
  const bool rows = std::find(blinkingRows_.begin(), blinkingRows_.end(), true) != blinkingRows_.end();
  if (!rows && !cursorBlinks()) {
    blinkOn_ = true;
    update(cursorRect());
    return;
  }
  blinkOn_ = !blinkOn_;
  for (std::size_t r = 0; r < blinkingRows_.size(); ++r)
    if (blinkingRows_[r]) update(rowsRect(static_cast<int>(r), static_cast<int>(r)));
  if (cursorBlinks()) update(cursorRect());
  blink_.start(blinkOn_ ? kBlinkOnMs : kBlinkOffMs);
}

QRect TerminalView::cursorRect() const {
  const TerminalState& state = terminal_.state();
  const Cell* cells = terminal_.screen().row(state.cursorRow());
  const int width = widthOf(cells[state.cursorColumn()]);
  return cellRect(state.cursorRow(), state.cursorColumn(), width);
}

void TerminalView::paintCursor(QPainter& painter) {
  const TerminalState& state = terminal_.state();
  if (!state.cursorVisible() || !preedit_.isEmpty()) return;
  const QRect rect = cursorRect();
  const QColor text(defaultRgb(true));
  if (!hasFocus()) {
    painter.setPen(text);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    return;
  }
  if (cursorBlinks()) {
    if (!blink_.isActive()) blink_.start(blinkOn_ ? kBlinkOnMs : kBlinkOffMs);
    if (!blinkOn_) return;
  }
  painter.fillRect(rect, text);
  const Cell& cell = terminal_.screen().row(state.cursorRow())[state.cursorColumn()];
  if (cell.ch == U' ' || cell.half == CellHalf::Right) return;
  if (cell.half == CellHalf::Single && drawnAsLines(cell.ch))
    return drawLines(painter, rect, cell.ch, defaultRgb(false));
  batch_.add(glyphs_.pieces(cell.ch, faceOf(cell)), defaultRgb(false),
             QPointF(rect.left(), rect.top() + ascent_));
  batch_.draw(painter, glyphs_);
}

// What the input method is composing, at the cursor, underlined; the screen keeps its cells.
void TerminalView::paintPreedit(QPainter& painter) const {
  if (preedit_.isEmpty()) return;
  const TerminalState& state = terminal_.state();
  painter.setPen(QColor(defaultRgb(true)));
  int column = state.cursorColumn();
  for (const char32_t ch : preedit_.toUcs4()) {
    const int width = state.widthOf(ch);
    const QRect rect = cellRect(state.cursorRow(), column, std::max(width, 1));
    painter.fillRect(rect, QColor(defaultRgb(false)));
    painter.drawText(QPoint(rect.left(), rect.top() + ascent_), characterText(ch));
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    column += width;
  }
}

// --- selection ---

TextPosition TerminalView::positionAt(QPoint point) const {
  const Screen& screen = terminal_.screen();
  const int row = std::clamp(rowAt(point.y()), 0, screen.rows() - 1);
  const int column = std::clamp(qRound(double(point.x() - kMargin) / cell_.width()), 0, screen.columns());
  return {screen.firstLineNumber() + topLine() + row, column};
}

QString TerminalView::selectedText() const { return rangeText(terminal_.screen(), selection_); }

void TerminalView::clearSelection() {
  selecting_ = false;
  if (selection_.empty()) return;
  selection_ = {};
  update();
  Q_EMIT selectionChanged();
}

void TerminalView::setSelection(const TextRange& range) {
  selecting_ = false;
  if (range == selection_) return;
  selection_ = range;
  update();
  Q_EMIT selectionChanged();
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (reportsMouse(event->modifiers())) {
    // The host's cells are those of the screen, not of the scrollback.
    scrollTo(0);
    const std::optional<MouseReports::Button> button = reportedButton(event->button());
    const std::optional<QPoint> cell = cellAt(at, false);
    if (button && cell)
      report(mouse_.press(*button, *cell, event->modifiers(), terminal_.state().inputModes()));
    return;
  }
  int button = 0;
  switch (event->button()) {
    case Qt::LeftButton:
      button = 1;
      clearSelection();
      anchor_ = positionAt(at);
      selecting_ = true;
      break;
    case Qt::RightButton:
      button = 2;
      break;
    case Qt::MiddleButton:
      button = 4;
      break;
    default:
      return;
  }
  Q_EMIT mousePressed(button, shiftState(event->modifiers()), at.x(), at.y());
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!selecting_ && reportsMouse(event->modifiers())) {
    if (const std::optional<QPoint> cell = cellAt(at, true))
      report(mouse_.motion(*cell, event->modifiers(), terminal_.state().inputModes()));
    return;
  }
  if (!selecting_ || !event->buttons().testFlag(Qt::LeftButton)) return;
  const TextPosition position = positionAt(at);
  selection_ = position < anchor_ ? TextRange{position, anchor_} : TextRange{anchor_, position};
  update();
  Q_EMIT selectionChanged();
}

// A release goes to the host when its press did, so the host never holds a
// button the user has let go.
void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<MouseReports::Button> button = reportedButton(event->button());
  if (button && mouse_.held(*button)) {
    if (const std::optional<QPoint> cell = cellAt(event->position().toPoint(), true))
      report(mouse_.release(*button, *cell, event->modifiers(), terminal_.state().inputModes()));
    return;
  }
  if (event->button() == Qt::LeftButton && std::exchange(selecting_, false) &&
      terminal_.state().profile().xterm() && !selection_.empty() &&
      QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
  if (event->button() == Qt::MiddleButton && terminal_.state().profile().xterm()) pasteSelection();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  event->accept();
  if (reportsMouse(event->modifiers())) {
    const std::optional<QPoint> cell = cellAt(event->position().toPoint(), true);
    for (int i = 0; cell && i < std::abs(notches); ++i)
      report(mouse_.wheel(notches > 0, *cell, event->modifiers(), terminal_.state().inputModes()));
    return;
  }
  if (notches != 0) scrollTo(offset_ + notches * kWheelLines);
}

bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const {
  const TerminalState& state = terminal_.state();
  return state.profile().xterm() && state.inputModes().mouse != InputModes::Mouse::Off &&
         !modifiers.testFlag(Qt::ShiftModifier);
}

std::optional<QPoint> TerminalView::cellAt(QPoint point, bool nearest) const {
  const Screen& screen = terminal_.screen();
  const int x = point.x() - kMargin;
  const int y = point.y() - kMargin;
  QPoint cell(x < 0 ? -1 : x / cell_.width(), y < 0 ? -1 : firstRow_ + y / cell_.height());
  const bool inside =
      cell.x() >= 0 && cell.x() < screen.columns() && cell.y() >= firstRow_ && cell.y() < screen.rows();
  if (inside) return cell;
  if (!nearest) return std::nullopt;
  return QPoint(std::clamp(cell.x(), 0, screen.columns() - 1), std::clamp(cell.y(), 0, screen.rows() - 1));
}

// Reports are not typing: they neither bring the view back from the scrollback nor count as keys.
void TerminalView::report(const QByteArray& bytes) {
  if (!bytes.isEmpty()) Q_EMIT reported(bytes);
}

// Called with every output: it changes the widget only when the host's mode changed.
void TerminalView::followInputModes() {
  using Mouse = InputModes::Mouse;
  const Mouse mouse = reportsMouse({}) ? terminal_.state().inputModes().mouse : Mouse::Off;
  if (mouse == mouseFollowed_) return;
  mouseFollowed_ = mouse;
  if (mouse == Mouse::Off) mouse_.reset();
  setMouseTracking(mouse == Mouse::AnyMotion);
  setCursor(mouse == Mouse::Off ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TerminalView::pasteSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  paste(clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard));
}

void TerminalView::paste(const QString& text) {
  if (text.isEmpty()) return;
  const KeyTarget target = keyTarget();
  send(pastedBytes(encodeText(target.encoding, text), target));
}

// --- typing ---

KeyTarget TerminalView::keyTarget(bool numLock) const { return keyTargetOf(terminal_.state(), numLock); }

bool TerminalView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && hostTakes(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

// On a host's terminal every key the host has a use for goes to it, the
// menus' access keys (Alt and a letter) included; the program's own keys are
// those with Ctrl+Shift. A modifier pressed alone sends nothing and stays the
// program's, so Alt alone still opens the menu bar.
bool TerminalView::hostTakes(const QKeyEvent& event) const {
  const TerminalProfile& profile = terminal_.state().profile();
  if (!profile.xterm() || mayBeProgramKey(event.keyCombination(), profile)) return false;
  return !keyBytes(event.key(), event.modifiers(), event.text(), keyTarget(numLockOn(event))).isEmpty();
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const TerminalProfile& profile = terminal_.state().profile();
  const int key = event->key();
  if (QKeyCombination(modifiers, Qt::Key(key)) == programKey(Qt::CTRL | Qt::Key_F, profile)) {
    findBar_->open();
    return;
  }
  // Tab goes to the host; Ctrl+Tab leaves the terminal, so the keyboard alone reaches the other controls.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && modifiers.testFlag(Qt::ControlModifier)) {
    QWidget::focusNextPrevChild(key == Qt::Key_Tab && !modifiers.testFlag(Qt::ShiftModifier));
    return;
  }
  // xterm keeps these to itself too.
  if (modifiers == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    const int page = terminal_.screen().rows() - 1;
    scrollTo(offset_ + (key == Qt::Key_PageUp ? page : -page));
    return;
  }
  if (profile.xterm() && modifiers == Qt::ShiftModifier && key == Qt::Key_Insert) {
    pasteSelection();
    return;
  }
  const QByteArray bytes = keyBytes(key, event->modifiers(), event->text(), keyTarget(numLockOn(*event)));
  if (!bytes.isEmpty()) {
    send(bytes);
  } else if (key != Qt::Key_Backtab) {
    // Shift+Tab stays in the terminal even where it sends nothing: leaving is Ctrl+Shift+Tab.
    QWidget::keyPressEvent(event);
  }
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty())
    send(encodeText(terminal_.state().callText().encoding, event->commitString()));
  if (preedit_ != event->preeditString()) {
    preedit_ = event->preeditString();
    update();
  }
  event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return cursorRect();
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
      return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
      return 0;
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void TerminalView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (terminal_.state().profile().xterm() && terminal_.state().inputModes().focusEvents) report("\x1b[I");
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (terminal_.state().profile().xterm() && terminal_.state().inputModes().focusEvents) report("\x1b[O");
}

// Tab belongs to the host, not to the focus chain.
bool TerminalView::focusNextPrevChild(bool) { return false; }

void TerminalView::send(const QByteArray& bytes) {
  scrollTo(0);
  if (!bytes.isEmpty()) Q_EMIT typed(bytes);
}

// --- finding ---

void TerminalView::find(const QString& text, bool backwards) {
  const Screen& screen = terminal_.screen();
  const std::int64_t end = screen.firstLineNumber() + screen.lineCount();
  // Further from the current hit, or from the bottom (top) when there is none; once round.
  TextPosition from = backwards ? TextPosition{end, 0} : TextPosition{screen.firstLineNumber(), 0};
  if (!selection_.empty()) from = backwards ? selection_.start : selection_.end;
  std::optional<TextRange> hit = findText(screen, text, from, backwards);
  if (!hit && !selection_.empty()) {
    hit = findText(screen, text, backwards ? TextPosition{end, 0} : TextPosition{screen.firstLineNumber(), 0},
                   backwards);
  }
  findBar_->setFound(hit.has_value());
  if (!hit) return;
  selection_ = *hit;
  reveal(hit->start.line);
  update();
  Q_EMIT selectionChanged();
}

void TerminalView::reveal(std::int64_t lineNumber) {
  const Screen& screen = terminal_.screen();
  const int index = static_cast<int>(lineNumber - screen.firstLineNumber());
  if (index >= topLine() && index < topLine() + screen.rows()) return;
  // The hit goes to the middle of the view.
  scrollTo(screen.lineCount() - screen.rows() - (index - screen.rows() / 2));
}
