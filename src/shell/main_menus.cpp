#include "shell/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <string_view>

namespace {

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
    {"M_com", "通信(&T)",
     {{"M_tel", "電話をかける(&D)"},
      {"M_close", "電話を切る(&C)"},
      {"m_dumy1", "-"},
      {"M_brk", "ﾌﾞﾚｲｸ送信(&B)"},
      {"m_dumy2", "-"},
      {"M_textsend", "無手順送信(&X)"},
      {"M_textrec", "無手順受信(&Y)"},
      {"M_bplussend", "BPLUS送信(&J)"},
      {"m_dumy20", "-"},
      {"M_NifBye", "ﾆﾌﾃｨｰｻｰﾌﾞの終了(&O)"}}},
    {"M_service", "ｻｰﾋﾞｽ(&S)",
     {{"M_mal", "電子メール(&M)"},
      {"M_money", "利用料金情報(&R)"},
      {"M_sw", "送金代行ｻｰﾋﾞｽ(&S)"},
      {"M_member", "会員情報(K)"},
      {"M_pass", "パスワード変更(&P)"}}},
    {"M_comm", "ｺﾏﾝﾄﾞ(&C)",
     {{"M_gogo", "GOｺﾏﾝﾄﾞ(&G)"},
      {"M_tcomm", "登録ｺﾏﾝﾄﾞ(&C)"},
      {"m_one", "一行ｺﾏﾝﾄﾞ(&L)"},
      {"m_dumy7", "-"},
      {"m_clip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞ送信(&K)"},
      {"m_dumy3", "-"},
      {"m_pagon", "SET PAG ON(&O)"},
      {"m_pagoff", "SET PAG OFF(&F)"},
      {"m_dumy4", "-"},
      {"m_textall", "DOW ALL PROT:NON(&A)"},
      {"m_textnew", "DOW NEW PROT:NON(&N)"},
      {"m_bplsall", "DOW ALL PROT:BPL(&X)"},
      {"m_bplsnew", "DOW NEW PROT:BPL(&Y)"},
      {"m_dumy5", "-"},
      {"m_mcheck", "MCHK(&M)"},
      {"m_myfo", "MYFORUM(&R)"},
      {"m_new", "NEW(&W)"},
      {"m_bye", "BYE(&B)"}}},
    {"m_top", "ﾄｯﾌﾟﾒﾆｭｰ(&M)",
     {{"m_info", " 1.ｻｰﾋﾞｽ案内・検索(&A)"},
      {"m_mail", " 2.電子ﾒｰﾙ(&B)"},
      {"m_bbs", " 3.掲示板/ｺﾐｭﾆｹｰｼｮﾝ(&C)"},
      {"m_cb", " 4.CBｼﾐｭﾚｰﾀｰ(&D)"},
      {"m_sta", " 5.ﾌｫｰﾗﾑ/ｽﾃｰｼｮﾝ(&E)"},
      {"m_news", " 6.ﾆｭｰｽ/ｽﾎﾟｰﾂ/天気予報(&F)"},
      {"M_COP", " 7.企業/経済/人物/行政(&G)"},
      {"m_tec", " 8.科学/技術/翻訳(&H)"},
      {"m_book", " 9.書籍/教育/就職(&I)"},
      {"m_trv", "10.趣味/旅行/生活/ﾎﾞﾗﾝﾃｨｱ(&J)"},
      {"m_game", "11.占い/ｸｲｽﾞ/ｹﾞｰﾑ(&K)"},
      {"m_cmp", "12.ﾜｰﾌﾟﾛ/ｺﾝﾋﾟｭｰﾀｰ(&L)"},
      {"m_shop", "13.ｼｮｯﾋﾟﾝｸﾞ(&M)"},
      {"m_base", "14.海外ﾃﾞｰﾀﾍﾞｰｽ(INFOCUE)(&N)"},
      {"m_comp", "15.ｺﾝﾋﾟｭｻｰﾌﾞｺｰﾅｰ(&O)"},
      {"m_bgn", "16.ﾋﾞｷﾞﾅｰｽﾞｺｰﾅｰ(&P)"},
      {"m_net", "17.ｲﾝﾀｰﾈｯﾄ/他ﾈｯﾄ接続ｻｰﾋﾞｽ(&Q)"}}},
    {"M_load", "ｱｸｾｽﾎﾟｲﾝﾄ(&L)",
     {{"M_load2", "FENICS-ROAD2(&A)"},
      {"M_load3", "FENICS-ROAD3(&B)"},
      {"M_load4", "FENICS-ROAD4(&C)"},
      {"M_load5", "FENICS-ROAD5(&D)"},
      {"M_load7", "NIFTY-ROAD7(&E)"}}},
    {"M_etc", "その他(&E)",
     {{"M_Cls", "画面の消去(&B)"},
      {"M_Copy", "画面のｺﾋﾟｰ(&C)"},
      {"M_Add", "アドレス帳(&A)"},
      {"M_Memo", "メモ帳(&M)"},
      {"M_Log", "ログビュアー(&L)"}}},
    {"m_set", "設定(&O)",
     {{"m_modem", "モデム関係(&M)"},
      {"m_nifty", "ニフティー関係(&N)"},
      {"m_other", "通信画面(&D)"},
      {"m_Omake", "拡張(&E)"}}},
    {"m_help", "ﾍﾙﾌﾟ(&H)", {{"m_manual", "目次(&C)"}}},
};

bool isAccessPointItem(const QString& name) { return name.startsWith(QStringLiteral("M_load")) && name.size() == 7; }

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
      QAction* action = std::string_view(item.caption) == "-" ? menu->addSeparator()
                                                              : menu->addAction(QString::fromUtf8(item.caption));
      action->setObjectName(name);
      action->setCheckable(isAccessPointItem(name));
      menus.byName.insert(name, action);
    }
  }
  menus[QStringLiteral("m_clip")]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  return menus;
}
