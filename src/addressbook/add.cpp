#include "addressbook/add.h"

#include "commands/command_list_view.h"
#include "settings/dialog_placement.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

namespace {

// The window in twips: the tab control at the top, the edit frame under it,
// "閉じる" at the bottom right.
constexpr int kWidth = 6012;
constexpr int kHeight = 7284;
constexpr int kLeft = 120;
constexpr int kInnerWidth = 5772;
constexpr int kPageWidth = 5640;
constexpr int kButtonWidth = 1320;
constexpr int kButtonHeight = 420;

CommandListSpec entrySpec(const QString& missingToSend) {
  return {.prefix = QString(),
          .storedLimit = std::nullopt,
          .commandName = QStringLiteral("ＩＤまたはアドレス"),
          .commentName = QStringLiteral("名前"),
          .missingCommand = QStringLiteral("ＩＤまたはアドレスが入力されていません"),
          .missingSelection = QStringLiteral("ＩＤまたはアドレスが選択されていません"),
          .missingToSend = missingToSend,
          .lineEnd = QStringLiteral("\r"),
          .afterSend = CommandListSpec::AfterSend::Deselect};
}

struct Tab {
  const char* caption;
  const char* list;
  const char* send;
  const char* label;  // Label1 while the tab is in front
  const char* name;   // the list's, for a screen reader
  const CommandListSpec& (*spec)();
};

constexpr int kNiftyTab = 1;
const std::array<Tab, 2> kTabs{{
    {"E-Mail", "List1", "SSCommand2", "追加 アドレス", "アドレスの一覧", &addressListSpec},
    {"NIFTY", "List2", "SSCommand3", "追加 ＩＤ", "ＩＤの一覧", &idListSpec},
}};

}  // namespace

const CommandListSpec& addressListSpec() {
  static const CommandListSpec spec = entrySpec(QStringLiteral("アドレスが選択されていません"));
  return spec;
}

const CommandListSpec& idListSpec() {
  static const CommandListSpec spec = entrySpec(QStringLiteral("ＩＤが選択されていません"));
  return spec;
}

Add::Add(const QStringList& addresses, const QStringList& ids, WriteBack writeBack, Comm& comm,
         Dialogs& dialogs, bool sendEnabled, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), writeBack_(std::move(writeBack)) {
  setUpSettingsDialog(*this, QStringLiteral("Add"), QStringLiteral("アドレス帳"), QSize(kWidth, kHeight));

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  SSTab1->setGeometry(twipsRect(kLeft, 120, kInnerWidth, 4080));

  const EditFrame edit =
      buildEditFrame({.frameName = QStringLiteral("Frame1"),
                      .twips = QRect(kLeft, 4320, kInnerWidth, 2040),
                      .buttonNames = {QStringLiteral("SSCommand7"), QStringLiteral("SSCommand8"),
                                      QStringLiteral("SSCommand9"), QStringLiteral("SSCommand10")},
                      .downBeforeUp = false,
                      .commandName = QStringLiteral("Text3"),
                      .commentName = QStringLiteral("Text4"),
                      .commandCaption = QString::fromUtf8(kTabs[kNiftyTab].label),
                      .commentCaption = QStringLiteral("(名前)")},
                     this);
  QPushButton* close =
      listButton(QStringLiteral("SSCommand1"), QStringLiteral("閉じる"),
                 QRect(kLeft + kInnerWidth - kButtonWidth, 6600, kButtonWidth, kButtonHeight), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  const std::array<const QStringList*, 2> stored{&addresses, &ids};
  std::array<QListWidget*, 2> lists{};
  std::array<QPushButton*, 2> sends{};
  for (size_t i = 0; i < kTabs.size(); ++i) {
    auto* page = new QWidget;
    SSTab1->addTab(page, QString::fromUtf8(kTabs[i].caption));
    lists[i] = listBox(QString::fromUtf8(kTabs[i].list), QRect(120, 120, kPageWidth - 240, 2880), page);
    lists[i]->setAccessibleName(QString::fromUtf8(kTabs[i].name));
    sends[i] = listButton(QString::fromUtf8(kTabs[i].send), QStringLiteral("送信"),
                          QRect((kPageWidth - kButtonWidth) / 2, 3120, kButtonWidth, kButtonHeight), page);
    sends[i]->setEnabled(sendEnabled);
    views_[i] = new CommandListView(kTabs[i].spec(), lists[i], sends[i], edit.command, comm, dialogs, *this);
    views_[i]->load(*stored[i]);
  }
  SSTab1->setCurrentIndex(kNiftyTab);
  connect(SSTab1, &QTabWidget::currentChanged, edit.commandLabel,
          [label = edit.commandLabel](int index) { label->setText(QString::fromUtf8(kTabs[index].label)); });
  bindEditFrame(edit, [this] { return views_[SSTab1->currentIndex()]; });

  setTabOrder(lists[kNiftyTab], sends[kNiftyTab]);
  setTabOrder(sends[kNiftyTab], lists[0]);
  setTabOrder(lists[0], sends[0]);
  setTabOrder(sends[0], edit.add);
  setTabOrder(edit.comment, close);
  setTabOrder(close, SSTab1);
  sends[kNiftyTab]->setDefault(true);
  lists[kNiftyTab]->setFocus();
}

void Add::done(int result) {
  if (!std::exchange(written_, true) && writeBack_)
    writeBack_(views_[0]->stored(), views_[kNiftyTab]->stored());
  QDialog::done(result);
}
