#include "commands/command_list_view.h"

#include "platform/dialogs.h"
#include "platform/window_placement.h"
#include "terminal/comm.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <utility>

namespace {

const QString kErrorTitle = QStringLiteral("Ｑｕｏｒｒｉｎ　ＥＲＲＯＲ");

// Where the edit frame's controls go inside it, in twips.
constexpr int kMargin = 120;
constexpr int kButtonTop = 300;
constexpr int kButtonGap = 90;
constexpr int kButtonHeight = 420;
constexpr int kLabelWidth = 1320;
constexpr int kBoxLeft = kMargin + kLabelWidth + 60;
constexpr int kCommandRowTop = 900;
constexpr int kCommentRowTop = 1440;
constexpr int kBoxHeight = 360;

class DefaultOnFocus : public QObject {
 public:
  DefaultOnFocus(QPushButton* button, QObject* parent) : QObject(parent), button_(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) button_->setDefault(true);
    return QObject::eventFilter(watched, event);
  }

 private:
  QPushButton* button_;
};

QLabel* boxLabel(const QString& caption, int top, QWidget* frame) {
  auto* label = new QLabel(caption, frame);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setGeometry(twipsRect(kMargin, top, kLabelWidth, kBoxHeight));
  return label;
}

QLineEdit* textBox(const QString& name, int top, int frameWidth, QWidget* frame) {
  auto* box = new QLineEdit(frame);
  box->setObjectName(name);
  box->setFont(listFont());
  box->setGeometry(twipsRect(kBoxLeft, top, frameWidth - kBoxLeft - kMargin, kBoxHeight));
  return box;
}

}  // namespace

QFont listFont() {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPointSizeF(10.2);
  return font;
}

QPushButton* listButton(const QString& name, const QString& caption, const QRect& twips, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  return button;
}

QListWidget* listBox(const QString& name, const QRect& twips, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setFont(listFont());
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  return list;
}

EditFrame buildEditFrame(const EditFrameLayout& layout, QWidget* window) {
  EditFrame e;
  e.frame = new QGroupBox(QStringLiteral("編集"), window);
  e.frame->setObjectName(layout.frameName);
  e.frame->setGeometry(
      twipsRect(layout.twips.x(), layout.twips.y(), layout.twips.width(), layout.twips.height()));

  const int width = layout.twips.width();
  const int buttonWidth = (width - 2 * kMargin - 3 * kButtonGap) / 4;
  const std::array<QString, 4> captions{QStringLiteral("追加"), QStringLiteral("削除"),
                                        QStringLiteral("上移動"), QStringLiteral("下移動")};
  std::array<QPushButton*, 4> buttons{};
  for (size_t i = 0; i < buttons.size(); ++i)
    buttons[i] = listButton(layout.buttonNames[i], captions[i], {}, e.frame);
  e.add = buttons[0];
  e.remove = buttons[1];
  e.up = buttons[2];
  e.down = buttons[3];
  const std::array<QPushButton*, 4> row =
      layout.downBeforeUp ? std::array{e.add, e.remove, e.down, e.up} : buttons;
  for (size_t i = 0; i < row.size(); ++i) {
    const int left = kMargin + static_cast<int>(i) * (buttonWidth + kButtonGap);
    row[i]->setGeometry(twipsRect(left, kButtonTop, buttonWidth, kButtonHeight));
  }

  e.commandLabel = boxLabel(layout.commandCaption, kCommandRowTop, e.frame);
  e.commandLabel->setObjectName(QStringLiteral("Label1"));
  e.command = textBox(layout.commandName, kCommandRowTop, width, e.frame);
  e.commentLabel = boxLabel(layout.commentCaption, kCommentRowTop, e.frame);
  e.commentLabel->setObjectName(QStringLiteral("Label2"));
  e.comment = textBox(layout.commentName, kCommentRowTop, width, e.frame);

  QWidget::setTabOrder(row[0], row[1]);
  QWidget::setTabOrder(row[1], row[2]);
  QWidget::setTabOrder(row[2], row[3]);
  QWidget::setTabOrder(row[3], e.command);
  QWidget::setTabOrder(e.command, e.comment);
  return e;
}

CommandListView::CommandListView(CommandListSpec spec, QListWidget* list, QPushButton* send,
                                 QLineEdit* commandBox, Comm& comm, Dialogs& dialogs, QDialog& window)
    : QObject(&window),
      spec_(std::move(spec)),
      list_(list),
      send_(send),
      commandBox_(commandBox),
      comm_(comm),
      dialogs_(dialogs),
      window_(window) {
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  defaultOnFocus(send_, {list_});
  connect(send_, &QPushButton::clicked, this, &CommandListView::send);
  connect(list_, &QAbstractItemView::doubleClicked, this, [this] {
    if (send_->isEnabled()) this->send();
  });
}

void CommandListView::load(const QStringList& stored) { show({displayForms(spec_, stored), -1}); }

QStringList CommandListView::stored() const { return storedForms(spec_, current().items); }

void CommandListView::add(QLineEdit* command, QLineEdit* comment) {
  CommandList list = current();
  const QString refused = addItem(spec_, list, command->text(), comment->text());
  if (!refused.isEmpty()) return refuse(refused);
  show(list);
  command->clear();
  comment->clear();
}

void CommandListView::remove() { apply(&deleteItem); }
void CommandListView::moveUp() { apply(&::moveUp); }
void CommandListView::moveDown() { apply(&::moveDown); }

void CommandListView::send() {
  CommandList list = current();
  const Sending sending = takeForSending(spec_, list, !lineEndOn_ || lineEndOn_());
  if (!sending.message.isEmpty()) return refuse(sending.message);
  comm_.SendText(sending.text);
  show(list);
  if (spec_.afterSend == CommandListSpec::AfterSend::Close) window_.accept();
}

bool CommandListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_) {
    if (event->type() == QEvent::KeyPress) return selectFromNothing(static_cast<QKeyEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
  }
  // The list view selects with every button and drags a selection with any
  // held button; here only the left button selects, the others act on the
  // command box alone.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      commandBox_->clear();
      if (mouse->button() == Qt::LeftButton) {
        if (list_->indexAt(mouse->position().toPoint()).isValid()) break;
        // Below the items the list keeps its selection, and a double click
        // there is one on the list: it sends the selected item, or tells that
        // nothing is chosen (the list view itself reports it on items only).
        list_->setFocus(Qt::MouseFocusReason);
        if (event->type() == QEvent::MouseButtonDblClick && send_->isEnabled()) send();
        return true;
      }
      if (mouse->button() == Qt::RightButton) copySelected();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
      break;
    case QEvent::MouseMove:
      if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool CommandListView::selectFromNothing(int key) {
  // The list view's cursor sits on the first item without selecting it, so
  // the first arrow key would move past it; with nothing selected, Down
  // selects the first item and Up the last.
  if ((key != Qt::Key_Down && key != Qt::Key_Up) || list_->count() == 0 || !list_->selectedItems().isEmpty())
    return false;
  list_->setCurrentRow(key == Qt::Key_Down ? 0 : list_->count() - 1);
  return true;
}

CommandList CommandListView::current() const {
  CommandList list;
  for (int row = 0; row < list_->count(); ++row) list.items << list_->item(row)->text();
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  list.selected = selected.isEmpty() ? -1 : list_->row(selected.first());
  return list;
}

void CommandListView::show(const CommandList& list) {
  // Rebuilding the items would scroll a long list back to its top under the user.
  const int scrolled = list_->verticalScrollBar()->value();
  const bool sameItems = current().items == list.items;
  if (!sameItems) {
    list_->clear();
    list_->addItems(list.items);
  }
  list_->verticalScrollBar()->setValue(scrolled);
  if (list.selected < 0) {
    list_->setCurrentRow(-1);
    list_->clearSelection();
  } else {
    list_->setCurrentRow(list.selected);
  }
}

void CommandListView::apply(QString (*operation)(const CommandListSpec&, CommandList&)) {
  CommandList list = current();
  const QString refused = operation(spec_, list);
  if (!refused.isEmpty()) return refuse(refused);
  show(list);
}

void CommandListView::refuse(const QString& message) {
  dialogs_.message(&window_, Dialogs::Icon::Exclamation, kErrorTitle, message, Dialogs::Buttons::Ok);
}

void CommandListView::copySelected() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (!selected.isEmpty()) commandBox_->setText(copyPart(spec_, selected.first()->text()));
}

void bindEditFrame(const EditFrame& frame, std::function<CommandListView*()> target) {
  QObject::connect(frame.add, &QPushButton::clicked, frame.frame,
                   [=] { target()->add(frame.command, frame.comment); });
  QObject::connect(frame.remove, &QPushButton::clicked, frame.frame, [=] { target()->remove(); });
  QObject::connect(frame.up, &QPushButton::clicked, frame.frame, [=] { target()->moveUp(); });
  QObject::connect(frame.down, &QPushButton::clicked, frame.frame, [=] { target()->moveDown(); });
  defaultOnFocus(frame.add, {frame.command, frame.comment});
}

void defaultOnFocus(QPushButton* button, const QList<QWidget*>& watched) {
  auto* filter = new DefaultOnFocus(button, button);
  for (QWidget* widget : watched) widget->installEventFilter(filter);
}
