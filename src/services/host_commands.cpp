#include "services/host_commands.h"

namespace {

const HostCommand kServiceShortcuts[] = {
    {"M_mal", "電子メール(&M)", "MAIL"},
    {"M_money", "利用料金情報(&R)", "GO BILL"},
    {"M_sw", "送金代行ｻｰﾋﾞｽ(&S)", "GO SWREG"},
    {"M_member", "会員情報(K)", "Member"},
    {"M_pass", "パスワード変更(&P)", "PassWord"},

    {"m_info", " 1.ｻｰﾋﾞｽ案内・検索(&A)", "GO Service"},
    {"m_mail", " 2.電子ﾒｰﾙ(&B)", "MAIL"},
    {"m_bbs", " 3.掲示板/ｺﾐｭﾆｹｰｼｮﾝ(&C)", "BBS"},
    {"m_cb", " 4.CBｼﾐｭﾚｰﾀｰ(&D)", "CB"},
    {"m_sta", " 5.ﾌｫｰﾗﾑ/ｽﾃｰｼｮﾝ(&E)", "Forum"},
    {"m_news", " 6.ﾆｭｰｽ/ｽﾎﾟｰﾂ/天気予報(&F)", "GO News"},
    {"M_COP", " 7.企業/経済/人物/行政(&G)", "GO Business"},
    {"m_tec", " 8.科学/技術/翻訳(&H)", "GO Science"},
    {"m_book", " 9.書籍/教育/就職(&I)", "GO Index"},
    {"m_trv", "10.趣味/旅行/生活/ﾎﾞﾗﾝﾃｨｱ(&J)", "GO Hobby"},
    {"m_game", "11.占い/ｸｲｽﾞ/ｹﾞｰﾑ(&K)", "GO AMUSE"},
    {"m_cmp", "12.ﾜｰﾌﾟﾛ/ｺﾝﾋﾟｭｰﾀｰ(&L)", "GO Computer"},
    {"m_shop", "13.ｼｮｯﾋﾟﾝｸﾞ(&M)", "GO Shopping"},
    {"m_base", "14.海外ﾃﾞｰﾀﾍﾞｰｽ(INFOCUE)(&N)", "GO Infocue"},
    {"m_comp", "15.ｺﾝﾋﾟｭｻｰﾌﾞｺｰﾅｰ(&O)", "GO Cis"},
    {"m_bgn", "16.ﾋﾞｷﾞﾅｰｽﾞｺｰﾅｰ(&P)", "GO Begie"},
    {"m_net", "17.ｲﾝﾀｰﾈｯﾄ/他ﾈｯﾄ接続ｻｰﾋﾞｽ(&Q)", "GO Geteway"},

    {"m_pagon", "SET PAG ON(&O)", "SET PAG ON"},
    {"m_pagoff", "SET PAG OFF(&F)", "SET PAG OFF"},
    {"m_mcheck", "MCHK(&M)", "MChk"},
    {"m_myfo", "MYFORUM(&R)", "MyForum"},
    {"m_new", "NEW(&W)", "Go NEW"},
};

const HostCommand kDownloadCommands[] = {
    {"m_textall", "DOW ALL PROT:NON(&A)", "DOW ALL PROT:NON"},
    {"m_textnew", "DOW NEW PROT:NON(&N)", "DOW NEW PROT:NON"},
    {"m_bplsall", "DOW ALL PROT:BPL(&X)", "DOW ALL PROT:BPL"},
    {"m_bplsnew", "DOW NEW PROT:BPL(&Y)", "DOW NEW PROT:BPL"},
};

const HostCommand* findIn(std::span<const HostCommand> table, const QString& name) {
  for (const HostCommand& row : table)
    if (name == QLatin1String(row.name)) return &row;
  return nullptr;
}

}  // namespace

std::span<const HostCommand> serviceShortcuts() { return kServiceShortcuts; }

std::span<const HostCommand> downloadCommands() { return kDownloadCommands; }

const HostCommand* findHostCommand(const QString& name) {
  if (const HostCommand* row = findIn(kServiceShortcuts, name)) return row;
  return findIn(kDownloadCommands, name);
}

QString hostCommandLine(const HostCommand& command) {
  return QString::fromLatin1(command.command) + QLatin1Char('\r');
}
