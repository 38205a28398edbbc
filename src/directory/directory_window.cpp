/*
 * Shows the phone book as a list and carries out what the user asks of the selected row. The
 * constructor reads the file into directory_, and showEntries lays its entries out in the same
 * order, so a row number is also an entry's index; directory_ and the list must change together.
 * Adding, changing and removing work on a copy that save writes out, and directory_ takes the copy
 * over only once that succeeded. When the file cannot be read, directory_ stays empty, and the
 * methods that need an entry stop at that.
 */
#include "directory/directory_window.h"

#include "directory/dial_text.h"
#include "directory/entry_dialog.h"
#include "platform/dialogs.h"
#include "platform/secret_store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("電話帳");

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // A push button in a QDialog is auto-default unless told otherwise, and Enter pressed elsewhere
  // in the window could then click one.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

DirectoryWindow::DirectoryWindow(Parts parts, QWidget* parent) : QDialog(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("DirectoryWindow"));
  setWindowTitle(kTitle);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("entries"));
  list_->setAccessibleName(QStringLiteral("電話帳の一覧"));
  list_->setColumnCount(4);
  list_->setHeaderLabels(
      {QStringLiteral("名前"), QStringLiteral("番号"), QStringLiteral("接続先"), QStringLiteral("種類")});
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The address column, 2, takes the spare width; the last column would compete for it if it
  // stretched too.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  // Key presses arrive at the list itself but mouse events at its viewport, so eventFilter has to
  // watch both.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);

  dial_ = button(QStringLiteral("dial"), QStringLiteral("接続(&C)"), this);
  record_ = button(QStringLiteral("record"), QStringLiteral("記録して接続(&R)"), this);
  add_ = button(QStringLiteral("add"), QStringLiteral("追加(&A)"), this);
  change_ = button(QStringLiteral("change"), QStringLiteral("変更(&E)"), this);
  remove_ = button(QStringLiteral("remove"), QStringLiteral("削除(&D)"), this);
  close_ = button(QStringLiteral("close"), QStringLiteral("閉じる"), this);
  connect(dial_, &QPushButton::clicked, this, &DirectoryWindow::dialEntry);
  connect(record_, &QPushButton::clicked, this, &DirectoryWindow::recordEntry);
  connect(add_, &QPushButton::clicked, this, &DirectoryWindow::addEntry);
  connect(change_, &QPushButton::clicked, this, &DirectoryWindow::changeEntry);
  connect(remove_, &QPushButton::clicked, this, &DirectoryWindow::removeEntry);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* column = new QVBoxLayout;
  for (QPushButton* b : {dial_, record_, add_, change_, remove_}) column->addWidget(b);
  column->addStretch();
  column->addWidget(close_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(column);
  resize(640, 360);

  // Each call puts its second widget right behind its first, so the pairs are chained from front
  // to back.
  setTabOrder(list_, dial_);
  setTabOrder(dial_, record_);
  setTabOrder(record_, add_);
  setTabOrder(add_, change_);
  setTabOrder(change_, remove_);
  setTabOrder(remove_, close_);

  // Read only now that the widgets exist: a failure disables some of the buttons, and showEntries
  // fills the list.
  QString problem;
  directory_ = Directory::read(parts_.path, &problem);
  // The two dial buttons stay enabled; with no directory_, selected() answers them with a message.
  if (!directory_) {
    // Whatever the file holds stays as it is: nothing here may write it.
    for (QPushButton* b : {add_, change_, remove_}) b->setEnabled(false);
    tell(problem + QStringLiteral("\n電話帳は変更できません。"));
  }
  showEntries(0);
  list_->setFocus();
}

// Rebuilds the whole list from directory_ and selects row `current`, which may lie past the end.
// Without a directory the list is left empty.
void DirectoryWindow::showEntries(int current) {
  list_->clear();
  if (!directory_) return;
  for (const DirectoryEntry& entry : directory_->entries()) {
    // The texts stand in the order of the Column enum and of the header labels.
    auto* item =
        new QTreeWidgetItem({entry.name, entry.number, formatAddress(entry.target), kindText(entry)});
    if (!entry.unknownOptions.isEmpty()) {
      item->setIcon(KindColumn, style()->standardIcon(QStyle::SP_MessageBoxWarning));
      const QString why = QStringLiteral(
                              "「%1」は、このプログラムにはわからないオプションです。"
                              "この接続先にかけても NO CARRIER になります。変更で取り除けます。")
                              .arg(unknownOptionsWritten(entry));
      // A tooltip belongs to a single cell, so the whole row needs it set column by column.
      for (int c = 0; c < list_->columnCount(); ++c) item->setToolTip(c, why);
    }
    list_->addTopLevelItem(item);
  }
  for (int c = 0; c < list_->columnCount(); ++c) list_->resizeColumnToContents(c);
  // A reader hears the columns, or that there is nothing to choose, where a sighted user sees it.
  list_->setAccessibleDescription(
      list_->topLevelItemCount() > 0
          ? QStringLiteral("列: 名前、番号、接続先、種類")
          : QStringLiteral("登録されている接続先はありません。「追加」で登録します"));
  // After the last of three entries is removed, `current` is 2 with two rows left, and row 1 is
  // selected. An empty list is left out because clamp needs an upper bound no lower than 0.
  if (list_->topLevelItemCount() > 0)
    list_->setCurrentItem(list_->topLevelItem(std::clamp(current, 0, list_->topLevelItemCount() - 1)));
}

// With no current item the lookup gives -1, which counts as nothing selected.
std::optional<qsizetype> DirectoryWindow::selected() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (!directory_ || row < 0) {
    tell(QStringLiteral("接続先が選択されていません。"));
    return std::nullopt;
  }
  return row;
}

// A file changed by someone else since the window read it is never written
// over: the window's entries, and the index of the one being changed, would
// no longer be the file's.
QString DirectoryWindow::save(const Directory& changed) {
  // Needs directory_ to be set; the callers have checked that before they get here.
  QString problem;
  const std::optional<Directory> onDisk = Directory::read(parts_.path, &problem);
  if (!onDisk) return problem;
  if (onDisk->toBytes() != directory_->toBytes()) {
    return QStringLiteral(
               "電話帳 %1 は、この画面を開いたあとでほかから変更されています。\n"
               "その変更を消さないように、保存しませんでした。電話帳を開き直してください。")
        .arg(parts_.path);
  }
  // Returning here leaves directory_ as it was, still matching the entries in the list.
  if (QString why = changed.save(parts_.path); !why.isEmpty()) return why;
  // Worked out before directory_ is replaced, as it needs the old keys: with a and b before and b
  // and c after, only a is dropped.
  const QSet<QString> dropped = directory_->secretKeys() - changed.secretKeys();
  directory_ = changed;
  // A secret that will not go is reported there, but the save still counts as done, since the file
  // is written.
  forgetSecrets(dropped);
  return QString();
}

// Only once the saved file no longer names them: a save that failed leaves
// the file naming them still, and they stay.
void DirectoryWindow::forgetSecrets(const QSet<QString>& keys) {
  if (keys.isEmpty() || !parts_.secrets.available()) return;
  QStringList left;
  for (const QString& key : keys) {
    // A failure does not stop the loop, so the remaining keys are still tried and one message
    // names those left.
    if (!parts_.secrets.remove(key)) left.append(key);
  }
  if (left.isEmpty()) return;
  // A QSet has no fixed order; sorting keeps the message the same for the same keys.
  left.sort();
  tell(QStringLiteral("電話帳が使わなくなったパスワードを、デスクトップの鍵束から消せませんでした:\n%1\n"
                      "鍵束を管理するプログラムで消してください。")
           .arg(left.join(u'\n')));
}

void DirectoryWindow::tell(const QString& text) {
  parts_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, text, Dialogs::Buttons::Ok);
}

void DirectoryWindow::addEntry() {
  if (!directory_) return;
  // The callback runs at each "OK" while the dialog is open. A text it returns is shown there and
  // the dialog stays, so the input is not lost; the copy keeps a refused entry out of directory_.
  EntryDialog dialog(
      DirectoryEntry{}, QStringLiteral("接続先の追加"),
      [this](const DirectoryEntry& entry) {
        Directory changed = *directory_;
        if (QString why = changed.add(entry); !why.isEmpty()) return why;
        return save(changed);
      },
      parts_.dialogs, parts_.secrets, parts_.logFolder, this);
  // The list has not been rebuilt yet, so its count is the old one: with three entries before, 3
  // is the row of a fourth at the end.
  if (parts_.modal(dialog) == QDialog::Accepted) showEntries(list_->topLevelItemCount());
}

void DirectoryWindow::changeEntry() {
  const std::optional<qsizetype> index = selected();
  if (!index) return;
  EntryDialog dialog(
      directory_->entries().at(*index), QStringLiteral("接続先の変更"),
      [this, index](const DirectoryEntry& entry) {
        Directory changed = *directory_;
        if (QString why = changed.change(*index, entry); !why.isEmpty()) return why;
        return save(changed);
      },
      parts_.dialogs, parts_.secrets, parts_.logFolder, this);
  if (parts_.modal(dialog) == QDialog::Accepted) showEntries(static_cast<int>(*index));
}

void DirectoryWindow::removeEntry() {
  const std::optional<qsizetype> index = selected();
  if (!index) return;
  const QString shown = entryTitle(directory_->entries().at(*index));
  if (parts_.dialogs.message(this, Dialogs::Icon::Question, kTitle,
                             QStringLiteral("「%1」を電話帳から削除しますか？").arg(shown),
                             Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  // Removed from a copy, so a failed save leaves the entry both in directory_ and in the list.
  Directory changed = *directory_;
  changed.remove(*index);
  if (const QString why = save(changed); !why.isEmpty()) {
    tell(why);
    return;
  }
  // The same row now holds the entry that followed the removed one, or showEntries falls back to
  // the last.
  showEntries(static_cast<int>(*index));
}

void DirectoryWindow::dialEntry() { dialSelected(parts_.dial); }

void DirectoryWindow::recordEntry() { dialSelected(parts_.record); }

void DirectoryWindow::dialSelected(const std::function<bool(const DirectoryEntry&)>& dial) {
  const std::optional<qsizetype> index = selected();
  if (!index) return;
  // A refused call leaves the window open with the row still selected, ready for another try.
  if (dial(directory_->entries().at(*index))) accept();
}

// Enter dials and Delete deletes the entry the list has selected; the list
// takes both before the dialog's own buttons can. A double click dials the
// entry under the mouse, one below the entries does nothing.
bool DirectoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    if (QTreeWidgetItem* item = list_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      // dialEntry dials the current item, so the one under the mouse has to become current first.
      list_->setCurrentItem(item);
      dialEntry();
    }
    // Taken even when no entry was hit, so the list does not act on the double click itself.
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      dialEntry();
      return true;
    }
    // The key does not go through the button, so the button's state is checked here: it is
    // disabled when the file could not be read.
    if (key == Qt::Key_Delete && remove_->isEnabled()) {
      removeEntry();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
