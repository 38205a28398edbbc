#include "commands/gogo.h"

#include "commands/command_list_view.h"
#include "settings/dialog_placement.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>

namespace {

// The window in twips: the list in an uncaptioned frame, the edit frame under
// it, "閉じる" at the bottom right.
constexpr int kWidth = 5904;
constexpr int kHeight = 7308;
constexpr int kFrameLeft = 120;
constexpr int kFrameWidth = 5664;
constexpr int kButtonWidth = 1320;
constexpr int kButtonHeight = 420;

}  // namespace

const CommandListSpec& goListSpec() {
  static const CommandListSpec spec{
      .prefix = QStringLiteral("Go "),
      .storedLimit = 30,
      .commandName = QStringLiteral("追加コマンド"),
      .commentName = QStringLiteral("コメント"),
      .missingCommand = QStringLiteral("追加コマンドが入力されていません"),
      .missingSelection = QStringLiteral("ＧＯコマンドが選択されていません"),
      .missingToSend = QStringLiteral("ＧＯコマンドが選択されていません"),
      .lineEnd = QStringLiteral("\r"),
      .afterSend = CommandListSpec::AfterSend::Close,
  };
  return spec;
}

Gogo::Gogo(const QStringList& stored, WriteBack writeBack, Comm& comm, Dialogs& dialogs, bool sendEnabled,
           QWidget* parent)
    : CommandListWindow(std::move(writeBack), parent) {
  setUpSettingsDialog(*this, QStringLiteral("Gogo"), QStringLiteral("ＧＯコマンド"), QSize(kWidth, kHeight));

  auto* upper = new QGroupBox(this);
  upper->setObjectName(QStringLiteral("Frame1"));
  upper->setGeometry(twipsRect(kFrameLeft, 60, kFrameWidth, 3960));
  QListWidget* list = listBox(QStringLiteral("List1"), QRect(120, 180, kFrameWidth - 240, 3120), upper);
  list->setAccessibleName(QStringLiteral("ＧＯコマンドの一覧"));
  QPushButton* send =
      listButton(QStringLiteral("Command3"), QStringLiteral("送信"),
                 QRect((kFrameWidth - kButtonWidth) / 2, 3420, kButtonWidth, kButtonHeight), upper);

  const EditFrame edit =
      buildEditFrame({.frameName = QStringLiteral("Frame2"),
                      .twips = QRect(kFrameLeft, 4140, kFrameWidth, 2040),
                      .buttonNames = {QStringLiteral("Command1"), QStringLiteral("Command2"),
                                      QStringLiteral("Command4"), QStringLiteral("Command5")},
                      .downBeforeUp = false,
                      .commandName = QStringLiteral("Text1"),
                      .commentName = QStringLiteral("Text2"),
                      .commandCaption = QStringLiteral("追加コマンド"),
                      .commentCaption = QStringLiteral("（コメント）")},
                     this);
  QPushButton* close =
      listButton(QStringLiteral("Command6"), QStringLiteral("閉じる"),
                 QRect(kFrameLeft + kFrameWidth - kButtonWidth, 6420, kButtonWidth, kButtonHeight), this);
  bind(goListSpec(), {.list = list, .send = send, .edit = edit, .close = close}, stored, comm, dialogs,
       sendEnabled);
}
