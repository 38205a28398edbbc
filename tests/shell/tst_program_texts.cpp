/*
 * Compares the words shown in the main window, and the commands its shortcuts send, with texts
 * written out here. One table of menus gives the expected titles, items and bar order and also
 * supplies the captions for the service shortcuts, which a second table pairs with their commands.
 * The remaining tests cover shortcut keys, tooltips, the progress text during a wait and the
 * question asked before hanging up. A deliberate change of wording in the program has to be made
 * here as well.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "shell/presentation_states.h"
#include "shell/wait_feedback.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The program's own words as the user meets them: a typo in any of them
// fails here. The expected texts are written out, never taken from the code.
namespace {

// The name is the object name by which the program's action is found; the caption is its text as
// set, including the & that marks the access key. A separator has a name too, and "-" for its
// caption.
struct ItemText {
  QString name, caption;
};

// The items are in the order in which the menu shows them, and the menus themselves in the order
// of the menu bar; both orders are compared.
struct MenuText {
  QString name, caption;
  QList<ItemText> items;
};

// Every menu of the main window with its items in order; "-" is a separator line.
const MenuText kMenus[] = {
    {u"M_com"_s,
     u"通信(&T)"_s,
     {{u"M_tel"_s, u"電話をかける(&D)"_s},
      {u"M_close"_s, u"電話を切る(&C)"_s},
      {u"M_dir"_s, u"電話帳(&P)..."_s},
      {u"M_recEnd"_s, u"記録終了(&E)"_s},
      {u"m_dumy1"_s, u"-"_s},
      {u"M_brk"_s, u"ﾌﾞﾚｲｸ送信(&B)"_s},
      {u"m_dumy2"_s, u"-"_s},
      {u"M_textsend"_s, u"無手順送信(&X)"_s},
      {u"M_textrec"_s, u"無手順受信(&Y)"_s},
      {u"M_bplussend"_s, u"BPLUS送信(&J)"_s},
      {u"M_xfer"_s, u"ZMODEM/YMODEM/XMODEM(&Z)..."_s},
      {u"m_dumy20"_s, u"-"_s},
      {u"M_NifBye"_s, u"ﾆﾌﾃｨｰｻｰﾌﾞの終了(&O)"_s}}},
    {u"M_service"_s,
     u"ｻｰﾋﾞｽ(&S)"_s,
     {{u"M_mal"_s, u"電子メール(&M)"_s},
      {u"M_money"_s, u"利用料金情報(&R)"_s},
      {u"M_sw"_s, u"送金代行ｻｰﾋﾞｽ(&S)"_s},
      {u"M_member"_s, u"会員情報(K)"_s},
      {u"M_pass"_s, u"パスワード変更(&P)"_s}}},
    {u"M_comm"_s,
     u"ｺﾏﾝﾄﾞ(&C)"_s,
     {{u"M_gogo"_s, u"GOｺﾏﾝﾄﾞ(&G)"_s},
      {u"M_tcomm"_s, u"登録ｺﾏﾝﾄﾞ(&C)"_s},
      {u"m_one"_s, u"一行ｺﾏﾝﾄﾞ(&L)"_s},
      {u"m_dumy7"_s, u"-"_s},
      {u"m_clip"_s, u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞ送信(&K)"_s},
      {u"m_dumy3"_s, u"-"_s},
      {u"m_pagon"_s, u"SET PAG ON(&O)"_s},
      {u"m_pagoff"_s, u"SET PAG OFF(&F)"_s},
      {u"m_dumy4"_s, u"-"_s},
      {u"m_textall"_s, u"DOW ALL PROT:NON(&A)"_s},
      {u"m_textnew"_s, u"DOW NEW PROT:NON(&N)"_s},
      {u"m_bplsall"_s, u"DOW ALL PROT:BPL(&X)"_s},
      {u"m_bplsnew"_s, u"DOW NEW PROT:BPL(&Y)"_s},
      {u"m_dumy5"_s, u"-"_s},
      {u"m_mcheck"_s, u"MCHK(&M)"_s},
      {u"m_myfo"_s, u"MYFORUM(&R)"_s},
      {u"m_new"_s, u"NEW(&W)"_s},
      {u"m_bye"_s, u"BYE(&B)"_s}}},
    {u"m_top"_s,
     u"ﾄｯﾌﾟﾒﾆｭｰ(&M)"_s,
     {{u"m_info"_s, u" 1.ｻｰﾋﾞｽ案内・検索(&A)"_s},
      {u"m_mail"_s, u" 2.電子ﾒｰﾙ(&B)"_s},
      {u"m_bbs"_s, u" 3.掲示板/ｺﾐｭﾆｹｰｼｮﾝ(&C)"_s},
      {u"m_cb"_s, u" 4.CBｼﾐｭﾚｰﾀｰ(&D)"_s},
      {u"m_sta"_s, u" 5.ﾌｫｰﾗﾑ/ｽﾃｰｼｮﾝ(&E)"_s},
      {u"m_news"_s, u" 6.ﾆｭｰｽ/ｽﾎﾟｰﾂ/天気予報(&F)"_s},
      {u"M_COP"_s, u" 7.企業/経済/人物/行政(&G)"_s},
      {u"m_tec"_s, u" 8.科学/技術/翻訳(&H)"_s},
      {u"m_book"_s, u" 9.書籍/教育/就職(&I)"_s},
      {u"m_trv"_s, u"10.趣味/旅行/生活/ﾎﾞﾗﾝﾃｨｱ(&J)"_s},
      {u"m_game"_s, u"11.占い/ｸｲｽﾞ/ｹﾞｰﾑ(&K)"_s},
      {u"m_cmp"_s, u"12.ﾜｰﾌﾟﾛ/ｺﾝﾋﾟｭｰﾀｰ(&L)"_s},
      {u"m_shop"_s, u"13.ｼｮｯﾋﾟﾝｸﾞ(&M)"_s},
      {u"m_base"_s, u"14.海外ﾃﾞｰﾀﾍﾞｰｽ(INFOCUE)(&N)"_s},
      {u"m_comp"_s, u"15.ｺﾝﾋﾟｭｻｰﾌﾞｺｰﾅｰ(&O)"_s},
      {u"m_bgn"_s, u"16.ﾋﾞｷﾞﾅｰｽﾞｺｰﾅｰ(&P)"_s},
      {u"m_net"_s, u"17.ｲﾝﾀｰﾈｯﾄ/他ﾈｯﾄ接続ｻｰﾋﾞｽ(&Q)"_s}}},
    {u"M_load"_s,
     u"ｱｸｾｽﾎﾟｲﾝﾄ(&L)"_s,
     {{u"M_load2"_s, u"FENICS-ROAD2(&A)"_s},
      {u"M_load3"_s, u"FENICS-ROAD3(&B)"_s},
      {u"M_load4"_s, u"FENICS-ROAD4(&C)"_s},
      {u"M_load5"_s, u"FENICS-ROAD5(&D)"_s},
      {u"M_load7"_s, u"NIFTY-ROAD7(&E)"_s}}},
    {u"M_etc"_s,
     u"その他(&E)"_s,
     {{u"M_Cls"_s, u"画面の消去(&B)"_s},
      {u"M_Copy"_s, u"画面のｺﾋﾟｰ(&C)"_s},
      {u"M_Add"_s, u"アドレス帳(&A)"_s},
      {u"M_Memo"_s, u"メモ帳(&M)"_s},
      {u"M_Log"_s, u"ログビュアー(&L)"_s},
      {u"M_hostClip"_s, u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞ送信(&K)"_s}}},
    {u"m_set"_s,
     u"設定(&O)"_s,
     {{u"m_modem"_s, u"モデム関係(&M)"_s},
      {u"m_nifty"_s, u"ニフティー関係(&N)"_s},
      {u"m_other"_s, u"通信画面(&D)"_s},
      {u"m_Omake"_s, u"拡張(&E)"_s}}},
    {u"m_help"_s, u"ﾍﾙﾌﾟ(&H)"_s, {{u"m_manual"_s, u"目次(&C)"_s}}},
};

// The service shortcuts: item and the command it sends; their captions are in the menus above.
const char16_t* const kShortcuts[][2] = {
    {u"M_mal", u"MAIL"},        {u"M_money", u"GO BILL"},    {u"M_sw", u"GO SWREG"},
    {u"M_member", u"Member"},   {u"M_pass", u"PassWord"},    {u"m_info", u"GO Service"},
    {u"m_mail", u"MAIL"},       {u"m_bbs", u"BBS"},          {u"m_cb", u"CB"},
    {u"m_sta", u"Forum"},       {u"m_news", u"GO News"},     {u"M_COP", u"GO Business"},
    {u"m_tec", u"GO Science"},  {u"m_book", u"GO Index"},    {u"m_trv", u"GO Hobby"},
    {u"m_game", u"GO AMUSE"},   {u"m_cmp", u"GO Computer"},  {u"m_shop", u"GO Shopping"},
    {u"m_base", u"GO Infocue"}, {u"m_comp", u"GO Cis"},      {u"m_bgn", u"GO Begie"},
    {u"m_net", u"GO Geteway"},  {u"m_pagon", u"SET PAG ON"}, {u"m_pagoff", u"SET PAG OFF"},
    {u"m_mcheck", u"MChk"},     {u"m_myfo", u"MyForum"},     {u"m_new", u"Go NEW"},
};

// Searches all menus for the item and gives an empty string if there is none.
// serviceShortcuts_data relies on that to notice a shortcut whose name is missing from the menu
// table.
QString menuCaption(const QString& item) {
  for (const MenuText& m : kMenus)
    for (const ItemText& i : m.items)
      if (i.name == item) return i.caption;
  return {};
}

}  // namespace

// The tests with a _data function run once per row, so one wrong text fails under the name of its
// menu or item and does not hide the others.
class TestProgramTexts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");  // name=caption
    for (const MenuText& m : kMenus) {
      QStringList items;
      // Name and caption are joined, as in "M_close=電話を切る(&C)". A single list comparison then
      // covers names, captions, order and number of items, and an extra item in the program fails
      // as well.
      for (const ItemText& item : m.items) items << item.name + u'=' + item.caption;
      QTest::newRow(qPrintable(m.name)) << m.name << m.caption << items;
    }
  }
  void menus() {
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    MainxFixture f;
    auto* shown = f.w().findChild<QMenu*>(menu);
    QVERIFY(shown);
    QCOMPARE(shown->title(), caption);
    QStringList have;
    // A separator is entered as "-" whatever text its action carries, to match the way the table
    // writes it.
    for (const QAction* action : shown->actions())
      have << action->objectName() + u'=' + (action->isSeparator() ? u"-"_s : action->text());
    QCOMPARE(have, items);
  }

  void menuBarOrder() {
    MainxFixture f;
    QStringList want, have;
    for (const MenuText& m : kMenus) want << m.name;
    // The actions in the menu bar must carry the same object names as the menus they open, since
    // menus() finds the menus themselves by those names.
    for (const QAction* action : f.w().menuBar()->actions()) have << action->objectName();
    QCOMPARE(have, want);
  }

  void shortcutKeys() {
    MainxFixture f;
    QStringList have;
    for (const QAction* action : f.w().findChildren<QAction*>())
      if (!action->shortcut().isEmpty())
        have << action->objectName() + u'=' + action->shortcut().toString(QKeySequence::PortableText);
    // findChildren returns the actions in the order of the object tree, so the list is sorted to
    // compare reliably. Capitals sort before small letters, which puts M_dir first. An additional
    // shortcut anywhere in the window would make the lists differ.
    have.sort();
    QCOMPARE(have, (QStringList{u"M_dir=F2"_s, u"m_clip=Ctrl+S"_s, u"m_manual=F1"_s}));
  }

  void toolbarTooltips() {
    MainxFixture f;
    const QStringList want{u"2=電話をかける"_s, u"3=電話を切る"_s,  u"5=登録コマンド"_s,
                           u"6=ＧＯコマンド"_s, u"7=課金情報"_s,    u"8=電子メール"_s,
                           u"9=無手順送信"_s,   u"10=アドレス帳"_s, u"11=メモ帳"_s};
    QStringList have;
    for (int i = 1; i <= 11; ++i) {
      const QAction* button = f.w().findChild<QAction*>(u"Toolbar1_%1"_s.arg(i));
      QVERIFY2(button, qPrintable(QString::number(i)));
      // Buttons 1 and 4 are separators and are left out of the expected list. As the number is
      // part of each entry, a separator in another place shows up as a difference.
      if (button->isSeparator()) continue;
      have << u"%1=%2"_s.arg(i).arg(button->toolTip());
    }
    QCOMPARE(have, want);
  }

  // Each service shortcut's caption and the line the host receives from it.
  void serviceShortcuts_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("sent");
    for (const auto& row : kShortcuts) {
      const QString item = QString::fromUtf16(row[0]);
      // Stops if an item of the command table is not in the menus; its expected caption would
      // otherwise be empty.
      QVERIFY2(!menuCaption(item).isEmpty(), qPrintable(item));
      // The expected bytes are the command followed by a carriage return, so M_money must send "GO
      // BILL\r".
      QTest::newRow(qPrintable(item))
          << item << menuCaption(item) << QString::fromUtf16(row[1]).toLatin1() + '\r';
    }
  }
  void serviceShortcuts() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QByteArray, sent);
    MainxFixture f;
    // Triggering a disabled action does nothing, and the service menus are enabled only in the
    // online state, so that state is set without dialling.
    ShowOnlineState(f.w().controls());
    QAction* action = f.w().findChild<QAction*>(item);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // Anything written while the window started is thrown away, so only the shortcut's own output
    // is compared. It is compared without a wait: the line must have been written by the time
    // trigger() returns.
    f.written.clear();
    action->trigger();
    QCOMPARE(f.written, sent);
  }

  // The progress area during a wait; past its limit a wait goes on only while text arrives.
  void waitTexts_data() {
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("limitMs");
    QTest::addColumn<bool>("lengthened");
    QTest::addColumn<QString>("text");
    // Elapsed time is cut to whole seconds, so 12900 ms shows as 12 and not 13.
    QTest::newRow("dial") << u"CONNECT"_s << qint64{12900} << qint64{60000} << false
                          << u"「CONNECT」を待っています  12 / 60 秒"_s;
    // Exactly at the limit the note about lengthening is still missing although the flag is set;
    // it appears only once the elapsed time is beyond the limit, as in the next row.
    QTest::newRow("at the limit") << u">"_s << qint64{8000} << qint64{8000} << true
                                  << u"「>」を待っています  8 / 8 秒"_s;
    QTest::newRow("lengthened by arriving text")
        << u">"_s << qint64{11200} << qint64{8000} << true
        << u"「>」を待っています  11 / 8 秒（受信が続くため延長中）"_s;
    // Same times as the row before but without the flag: being past the limit is not enough for
    // the note.
    QTest::newRow("past its limit with nothing arriving")
        << u">"_s << qint64{11200} << qint64{8000} << false << u"「>」を待っています  11 / 8 秒"_s;
    // With no text to wait for, the wording is that of a pause. The limit keeps its fraction, 4.5,
    // while the elapsed 2500 ms is still cut to 2.
    QTest::newRow("pause") << QString() << qint64{2500} << qint64{4500} << false << u"待機中  2 / 4.5 秒"_s;
  }
  void waitTexts() {
    QFETCH(QString, expected);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, limitMs);
    QFETCH(bool, lengthened);
    QFETCH(QString, text);
    QCOMPARE(WaitFeedback::waitText(expected, elapsedMs, limitMs, lengthened), text);
  }

  void hangUpQuestion() {
    MainxFixture f;
    // Brings the window online first, because the question is about an existing connection.
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    // Cancel is queued before the menu item is triggered, as the dialog takes its answer at once.
    f.dialogs.answerNext(Dialogs::Answer::Cancel);
    f.w().findChild<QAction*>(u"M_close"_s)->trigger();
    // A count of one shows that dialling itself opened no dialog and that the question came once.
    QCOMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& box = f.dialogs.records().constFirst();
    QCOMPARE(box.title, u"回線断"_s);
    QCOMPARE(box.text, u"回線を切ってもよろしいですか"_s);
    QCOMPARE(box.icon, Dialogs::Icon::Question);
    QCOMPARE(box.buttons, Dialogs::Buttons::OkCancel);
    // After Cancel the connection must still be up.
    QVERIFY(f.w().flags().online());
  }
};

QUORRIN_TEST(TestProgramTexts);
#include "tst_program_texts.moc"
