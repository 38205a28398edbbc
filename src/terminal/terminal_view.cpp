#include "terminal/terminal_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TerminalView::TerminalView(QWidget* parent) : QWidget(parent), text_(Qt::white), back_(Qt::black) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  applySize();
}

void TerminalView::setColours(const QColor& text, const QColor& back) {
  text_ = text;
  back_ = back;
  update();
}

void TerminalView::setTerminalFont(const QString& face, double points) {
  QFont font(face);
  font.setPointSizeF(points);
  font.setStyleHint(QFont::TypeWriter);
  setFont(font);
  applySize();
  update();
}

void TerminalView::setGrid(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  applySize();
  update();
}

void TerminalView::setFitToGrid(bool on) {
  fitToGrid_ = on;
  applySize();
}

void TerminalView::appendText(const QString& text) {
  for (const QChar c : text) {
    if (c == u'\n' && afterCr_) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == u'\r';
    if (c == u'\r' || c == u'\n') {
      lines_.append(QString());
    } else {
      lines_.last().append(c);
    }
  }
  if (lines_.size() > kKeptLines) lines_.erase(lines_.begin(), lines_.end() - kKeptLines);
  update();
}

void TerminalView::clear() {
  lines_ = QStringList{QString()};
  afterCr_ = false;
  update();
}

QSize TerminalView::cellSize() const {
  const QFontMetrics metrics(font());
  return {std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height())};
}

QSize TerminalView::gridPixels() const {
  const QSize cell = cellSize();
  return {columns_ * cell.width() + 2 * kMargin, rows_ * cell.height() + 2 * kMargin};
}

QSize TerminalView::sizeHint() const { return gridPixels(); }

void TerminalView::applySize() {
  if (fitToGrid_) {
    setFixedSize(gridPixels());
  } else {
    const QSize cell = cellSize();
    setMinimumSize(cell.width() + 2 * kMargin, cell.height() + 2 * kMargin);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  updateGeometry();
}

void TerminalView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), back_);
  painter.setPen(text_);
  const QSize cell = cellSize();
  const int ascent = QFontMetrics(font()).ascent();
  const qsizetype shown = std::min<qsizetype>(lines_.size(), rows_);
  const qsizetype first = lines_.size() - shown;
  for (qsizetype row = 0; row < shown; ++row) {
    const QString& line = lines_.at(first + row);
    const int y = kMargin + static_cast<int>(row) * cell.height() + ascent;
    for (qsizetype column = 0; column < std::min<qsizetype>(line.size(), columns_); ++column) {
      painter.drawText(kMargin + static_cast<int>(column) * cell.width(), y, QString(line.at(column)));
    }
  }
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  int button = 0;
  switch (event->button()) {
    case Qt::LeftButton:
      button = 1;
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
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const int shift = (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
                    (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
                    (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
  const QPoint at = event->position().toPoint();
  Q_EMIT mousePressed(button, shift, at.x(), at.y());
}
