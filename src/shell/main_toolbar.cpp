#include "shell/main_toolbar.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

namespace {

struct Button {
  int index;
  const char* icon;  // empty for a separator
  const char* text;  // shown as the tooltip
};

const Button kButtons[] = {
    {1, "", ""},
    {2, "dial", "電話をかける"},
    {3, "hangup", "電話を切る"},
    {4, "", ""},
    {5, "commands", "登録コマンド"},
    {6, "go", "ＧＯコマンド"},
    {7, "charges", "課金情報"},
    {8, "mail", "電子メール"},
    {9, "upload", "無手順送信"},
    {10, "addressbook", "アドレス帳"},
    {11, "memo", "メモ帳"},
};

}  // namespace

MainToolbar buildMainToolbar(QToolBar* bar) {
  MainToolbar toolbar;
  toolbar.bar = bar;
  bar->setIconSize(QSize(32, 32));
  for (const Button& spec : kButtons) {
    QAction* action = nullptr;
    if (*spec.icon == '\0') {
      action = bar->addSeparator();
    } else {
      const QString text = QString::fromUtf8(spec.text);
      action = bar->addAction(
          QIcon(QStringLiteral(":/resources/icons/%1.svg").arg(QString::fromUtf8(spec.icon))), text);
      action->setToolTip(text);
      // Tab reaches the buttons (a click leaves the focus where it was), and a screen reader names them.
      QWidget* button = bar->widgetForAction(action);
      button->setFocusPolicy(Qt::TabFocus);
      button->setAccessibleName(text);
    }
    action->setObjectName(QStringLiteral("Toolbar1_%1").arg(spec.index));
    toolbar.buttons.at(static_cast<size_t>(spec.index)) = action;
  }
  return toolbar;
}
