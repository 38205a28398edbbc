/*
 * Offers a text field with buttons for searching in either direction. Key presses caught by the
 * event filter and button clicks meet in request(), which emits findRequested. The bar does no
 * searching itself: whoever handles the signal reports back through setFound(), which fills or
 * empties the status label.
 */
#include "terminal/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  // Clicking a button leaves the keyboard focus in the text field, so Enter and Escape still reach
  // the event filter afterwards.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QFrame(parent), edit_(new QLineEdit(this)), status_(new QLabel(this)) {
  setObjectName(QStringLiteral("findBar"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  edit_->setObjectName(QStringLiteral("findText"));
  edit_->setPlaceholderText(QStringLiteral("検索"));
  edit_->installEventFilter(this);
  status_->setObjectName(QStringLiteral("findStatus"));

  auto* up = button(this, "findPrevious", QStringLiteral("▲"), QStringLiteral("上へ検索"));
  auto* down = button(this, "findNext", QStringLiteral("▼"), QStringLiteral("下へ検索"));
  auto* shut = button(this, "findClose", QStringLiteral("×"), QStringLiteral("閉じる"));
  connect(up, &QToolButton::clicked, this, [this] { request(true); });
  connect(down, &QToolButton::clicked, this, [this] { request(false); });
  connect(shut, &QToolButton::clicked, this, &FindBar::dismiss);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addWidget(edit_);
  layout->addWidget(up);
  layout->addWidget(down);
  layout->addWidget(status_);
  layout->addWidget(shut);
  // Hidden explicitly, since a child widget would otherwise appear together with its parent;
  // open() shows it.
  hide();
}

void FindBar::open() {
  status_->clear();
  show();
  raise();
  edit_->setFocus(Qt::ShortcutFocusReason);
  // hide() leaves the last text in the field; selecting it lets new typing replace it, while Enter
  // repeats the search.
  edit_->selectAll();
}

void FindBar::setFound(bool found) { status_->setText(found ? QString() : QStringLiteral("見つかりません")); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Plain Enter passes true (backwards), Shift+Enter false. Returning true keeps the key from
      // the line edit.
      request(!key->modifiers().testFlag(Qt::ShiftModifier));
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      dismiss();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void FindBar::request(bool backwards) {
  // An empty field emits nothing, so the status label keeps its last message.
  if (!edit_->text().isEmpty()) Q_EMIT findRequested(edit_->text(), backwards);
}

void FindBar::dismiss() {
  hide();
  Q_EMIT closed();
}
