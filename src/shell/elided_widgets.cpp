#include "shell/elided_widgets.h"

#include <QFontMetrics>
#include <QTextDocument>

#include <algorithm>

namespace {

// The least room a cut text keeps: a few characters and the ellipsis.
const QString kShortest = QStringLiteral("0000…");
// Room around the text inside a progress bar's frame.
constexpr int kBarPadding = 16;

// A tool tip that looks like markup is shown as markup; a text such as a
// file name the host gave must show as it is.
QString plainToolTip(const QString& text) {
  return Qt::mightBeRichText(text)
             ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
             : text;
}

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidedLabel::setFullText(const QString& text) {
  if (text == fullText_) return;
  fullText_ = text;
  showFitting();
  updateGeometry();
}

int ElidedLabel::chrome() const {
  const QMargins m = contentsMargins();
  return m.left() + m.right() + 2 * margin();
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(fullText_) + chrome(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(kShortest) + chrome(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  showFitting();
}

void ElidedLabel::showFitting() {
  const int room = std::max(0, width() - chrome());
  const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, room);
  setText(shown);
  setToolTip(shown == fullText_ ? QString() : plainToolTip(fullText_));
}

ActivityBar::ActivityBar(QWidget* parent) : QProgressBar(parent) {
  setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
  setTextVisible(true);
}

void ActivityBar::setFullText(const QString& text) {
  fullText_ = text;
  setToolTip(plainToolTip(text));
  const int width = fontMetrics().horizontalAdvance(text) + kBarPadding;
  if (width > widest_) {
    widest_ = width;
    updateGeometry();
  }
  update();
}

QString ActivityBar::text() const {
  return fontMetrics().elidedText(fullText_, Qt::ElideRight,
                                  std::max(0, contentsRect().width() - kBarPadding));
}

QSize ActivityBar::sizeHint() const {
  return {std::max(widest_, minimumSizeHint().width()), QProgressBar::sizeHint().height()};
}

QSize ActivityBar::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(kShortest) + kBarPadding, QProgressBar::sizeHint().height()};
}

void ActivityBar::hideEvent(QHideEvent* event) {
  QProgressBar::hideEvent(event);
  widest_ = 0;
}
