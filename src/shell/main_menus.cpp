#include "shell/main_menus.h"

#include "services/host_commands.h"
#include "terminal/program_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <string_view>

namespace {

// The caption of an item that sends a fixed host command comes from the host commands' table.
constexpr const char* kHostCommand = nullptr;

struct Item {
  const char* name;
  const char* caption;  // "-" for a separator line
};

struct Menu {
  const char* name;
  const char* caption;
  std::initializer_list<Item> items;
};

// Captions exactly as the user sees them; "&" marks the access key.
const Menu kMenus[] = {
    {"M_com",
     "通信(&T)",
     {{"M_tel", "電話をかける(&D)"},
      {"M_close", "電話を切る(&C)"},
      {"M_dir", "電話帳(&P)..."},
      {"M_recEnd", "記録終了(&E)"},
      {"m_dumy1", "-"},
      {"M_brk", "ﾌﾞﾚｲｸ送信(&B)"},
      {"m_dumy2", "-"},
      {"M_textsend", "無手順送信(&X)"},
      {"M_textrec", "無手順受信(&Y)"},
      {"M_bplussend", "BPLUS送信(&J)"},
      {"M_xfer", "ZMODEM/YMODEM/XMODEM(&Z)..."},
      {"m_dumy20", "-"},
      {"M_NifBye", "ﾆﾌﾃｨｰｻｰﾌﾞの終了(&O)"}}},
    {"M_service",
     "ｻｰﾋﾞｽ(&S)",
     {{"M_mal", kHostCommand},
      {"M_money", kHostCommand},
      {"M_sw", kHostCommand},
      {"M_member", kHostCommand},
      {"M_pass", kHostCommand}}},
    {"M_comm",
     "ｺﾏﾝﾄﾞ(&C)",
     {{"M_gogo", "GOｺﾏﾝﾄﾞ(&G)"},
      {"M_tcomm", "登録ｺﾏﾝﾄﾞ(&C)"},
      {"m_one", "一行ｺﾏﾝﾄﾞ(&L)"},
      {"m_dumy7", "-"},
      {"m_clip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞ送信(&K)"},
      {"m_dumy3", "-"},
      {"m_pagon", kHostCommand},
      {"m_pagoff", kHostCommand},
      {"m_dumy4", "-"},
      {"m_textall", kHostCommand},
      {"m_textnew", kHostCommand},
      {"m_bplsall", kHostCommand},
      {"m_bplsnew", kHostCommand},
      {"m_dumy5", "-"},
      {"m_mcheck", kHostCommand},
      {"m_myfo", kHostCommand},
      {"m_new", kHostCommand},
      {"m_bye", "BYE(&B)"}}},
    {"m_top",
     "ﾄｯﾌﾟﾒﾆｭｰ(&M)",
     {{"m_info", kHostCommand},
      {"m_mail", kHostCommand},
      {"m_bbs", kHostCommand},
      {"m_cb", kHostCommand},
      {"m_sta", kHostCommand},
      {"m_news", kHostCommand},
      {"M_COP", kHostCommand},
      {"m_tec", kHostCommand},
      {"m_book", kHostCommand},
      {"m_trv", kHostCommand},
      {"m_game", kHostCommand},
      {"m_cmp", kHostCommand},
      {"m_shop", kHostCommand},
      {"m_base", kHostCommand},
      {"m_comp", kHostCommand},
      {"m_bgn", kHostCommand},
      {"m_net", kHostCommand}}},
    {"M_load",
     "ｱｸｾｽﾎﾟｲﾝﾄ(&L)",
     {{"M_load2", "FENICS-ROAD2(&A)"},
      {"M_load3", "FENICS-ROAD3(&B)"},
      {"M_load4", "FENICS-ROAD4(&C)"},
      {"M_load5", "FENICS-ROAD5(&D)"},
      {"M_load7", "NIFTY-ROAD7(&E)"}}},
    {"M_etc",
     "その他(&E)",
     {{"M_Cls", "画面の消去(&B)"},
      {"M_Copy", "画面のｺﾋﾟｰ(&C)"},
      {"M_Add", "アドレス帳(&A)"},
      {"M_Memo", "メモ帳(&M)"},
      {"M_Log", "ログビュアー(&L)"},
      {"M_hostClip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞ送信(&K)"}}},
    {"m_set",
     "設定(&O)",
     {{"m_modem", "モデム関係(&M)"},
      {"m_nifty", "ニフティー関係(&N)"},
      {"m_other", "通信画面(&D)"},
      {"m_Omake", "拡張(&E)"}}},
    {"m_help", "ﾍﾙﾌﾟ(&H)", {{"m_manual", "目次(&C)"}}},
};

struct ProgramKey {
  const char* serviceItem;
  const char* hostItem;
  QKeyCombination key;  // the service's; a host's call adds Ctrl+Shift
};

const ProgramKey kProgramKeys[] = {
    {"m_clip", "M_hostClip", Qt::CTRL | Qt::Key_S},
    {"m_manual", "m_manual", QKeyCombination(Qt::Key_F1)},
    {"M_dir", "M_dir", QKeyCombination(Qt::Key_F2)},
};

bool isAccessPointItem(const QString& name) {
  return name.startsWith(QStringLiteral("M_load")) && name.size() == 7;
}

}  // namespace

QMenu* MainMenus::menu(const QString& name) const {
  QAction* action = byName.value(name);
  return action ? action->menu() : nullptr;
}

MainMenus buildMainMenus(QMenuBar* bar) {
  MainMenus menus;
  for (const Menu& spec : kMenus) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(spec.caption));
    const QString menuName = QString::fromUtf8(spec.name);
    menu->setObjectName(menuName);
    menu->menuAction()->setObjectName(menuName);
    menus.byName.insert(menuName, menu->menuAction());
    for (const Item& item : spec.items) {
      const QString name = QString::fromUtf8(item.name);
      const char* caption = item.caption ? item.caption : findHostCommand(name)->caption;
      QAction* action = std::string_view(caption) == "-" ? menu->addSeparator()
                                                         : menu->addAction(QString::fromUtf8(caption));
      action->setObjectName(name);
      action->setCheckable(isAccessPointItem(name));
      menus.byName.insert(name, action);
    }
  }
  // Shown only while a login is being recorded.
  menus[QStringLiteral("M_recEnd")]->setVisible(false);
  showProgramKeys(menus, TerminalProfile());
  return menus;
}

void showProgramKeys(const MainMenus& menus, const TerminalProfile& profile) {
  for (const ProgramKey& row : kProgramKeys) {
    const QString owner = QString::fromLatin1(profile.xterm() ? row.hostItem : row.serviceItem);
    for (const char* name : {row.serviceItem, row.hostItem}) {
      QAction* item = menus[QString::fromLatin1(name)];
      item->setShortcut(item->objectName() == owner ? QKeySequence(programKey(row.key, profile))
                                                    : QKeySequence());
    }
  }
  menus[QStringLiteral("M_hostClip")]->setVisible(profile.xterm());
}
