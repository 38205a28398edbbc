#include "commands/registered_commands.h"

#include "commands/command_list_view.h"
#include "settings/dialog_placement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>

namespace {

// The window in twips: the list in an uncaptioned frame with "送信" and
// "改行あり" under it, the edit frame below, "閉じる" at the bottom right.
constexpr int kWidth = 5028;
constexpr int kHeight = 6936;
constexpr int kFrameLeft = 120;
constexpr int kFrameWidth = 4788;
constexpr int kButtonWidth = 1320;
constexpr int kButtonHeight = 420;

}  // namespace

const CommandListSpec& registeredListSpec() {
  static const CommandListSpec spec{
      .prefix = QString(),
      .storedLimit = std::nullopt,
      .commandName = QStringLiteral("追加コマンド"),
      .commentName = QStringLiteral("コメント"),
      .missingCommand = QStringLiteral("追加コマンドが入力されていません"),
      .missingSelection = QStringLiteral("コマンドが選択されていません"),
      .missingToSend = QStringLiteral("コマンドが選択されていません"),
      .lineEnd = QStringLiteral("\r"),
      .afterSend = CommandListSpec::AfterSend::Deselect,
  };
  return spec;
}

RegisteredCommands::RegisteredCommands(const QStringList& stored, WriteBack writeBack, Comm& comm,
                                       Dialogs& dialogs, bool sendEnabled, QWidget* parent)
    : CommandListWindow(std::move(writeBack), parent) {
  setUpSettingsDialog(*this, QStringLiteral("Comm"), QStringLiteral("登録コマンド"), QSize(kWidth, kHeight));

  auto* upper = new QGroupBox(this);
  upper->setObjectName(QStringLiteral("Frame1"));
  upper->setGeometry(twipsRect(kFrameLeft, 60, kFrameWidth, 3720));
  QListWidget* list = listBox(QStringLiteral("List2"), QRect(120, 180, kFrameWidth - 240, 2880), upper);
  list->setAccessibleName(QStringLiteral("登録コマンドの一覧"));
  QPushButton* send = listButton(QStringLiteral("Command7"), QStringLiteral("送信"),
                                 QRect(1080, 3180, kButtonWidth, kButtonHeight), upper);
  Check1 = new QCheckBox(QStringLiteral("改行あり"), upper);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(twipsRect(2580, 3240, 1500, 300));

  const EditFrame edit =
      buildEditFrame({.frameName = QStringLiteral("Frame2"),
                      .twips = QRect(kFrameLeft, 3900, kFrameWidth, 2040),
                      .buttonNames = {QStringLiteral("Command1"), QStringLiteral("Command2"),
                                      QStringLiteral("Command4"), QStringLiteral("Command3")},
                      .downBeforeUp = true,
                      .commandName = QStringLiteral("Text1"),
                      .commentName = QStringLiteral("Text2"),
                      .commandCaption = QStringLiteral("追加コマンド"),
                      .commentCaption = QStringLiteral("（コメント）")},
                     this);
  QPushButton* close =
      listButton(QStringLiteral("Command6"), QStringLiteral("閉じる"),
                 QRect(kFrameLeft + kFrameWidth - kButtonWidth, 6120, kButtonWidth, kButtonHeight), this);
  CommandListView* view =
      bind(registeredListSpec(), {.list = list, .send = send, .edit = edit, .close = close}, stored, comm,
           dialogs, sendEnabled);
  setTabOrder(close, Check1);
  view->setLineEndSwitch([this] { return Check1->isChecked(); });
}
