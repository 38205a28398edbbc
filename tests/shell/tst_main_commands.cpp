/*
 * Drives the main window by its menu actions, toolbar buttons, side panel, ten-key pad, shortcuts
 * and small windows, and compares the bytes sent to the line, the dialogs asked and the windows
 * opened. Each test builds its own MainxFixture, puts the window into a presentation state, clears
 * the record of written bytes and only then acts, so the record holds the effect of that action
 * alone. Where the host's own answer matters, the test logs in with dialCommand instead of only
 * showing the online state. Modal windows are worked by the fixture's drive callback, which has to
 * be set before the command that opens them.
 */
#include "commands/opnig.h"
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "shell/presentation_states.h"
#include "shell/settings_store.h"
#include "terminal/comm.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace {

// Looks through all descendants of the window by object name. An unknown name gives null, so the
// names in the tables must match the actions exactly.
QAction* action(MainxFixture& f, const QString& name) { return f.w().findChild<QAction*>(name); }

// Ends every row with a line feed, so a search with contains() finds only text that stands within
// one row; a phrase wrapped onto the next row is not found.
QString screenText(Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  QString text;
  for (int row = 0; row < screen.rows(); ++row) text += rowText(screen, row) + QLatin1Char('\n');
  return text;
}

// Shows the window with its side panel laid out and filled as when logged in.
void showOnline(MainxFixture& f) {
  // The order matters: the list and the keys have usable positions for mouse clicks only after the
  // window is exposed and its first layout is done. The online state is shown last, on top of that
  // layout.
  f.w().showOnScreen();
  QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
  VTRY_VERIFY(f.w().firstLayoutDone());
  ShowOnlineState(f.w().controls());
}

// The point is in the coordinates of the list's viewport, so clicks that use it must be sent to
// list->viewport() and not to the list.
QPoint iconCentre(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

// The bottom right corner of the list, where no icon stands.
QPoint emptyPlace(QListWidget* list) {
  // Two pixels in from both edges: a viewport of 200 x 300 gives the point (198, 298).
  const QPoint corner(list->viewport()->width() - 2, list->viewport()->height() - 2);
  // Stops the whole run, because a click that landed on an icon here would make the checks about
  // empty places meaningless.
  if (list->itemAt(corner)) qFatal("the side panel's list has no empty place");
  return corner;
}

}  // namespace

class TestMainCommands : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every fixed host command of the menus, as the host must receive it.
  void hostCommands_data() {
    // The first column is the action's object name, the second the exact bytes on the line.
    // Capitals and spelling count, since the test compares byte for byte.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("sent");
    const char* const rows[][2] = {
        {"M_mal", "MAIL"},
        {"M_money", "GO BILL"},
        {"M_sw", "GO SWREG"},
        {"M_member", "Member"},
        {"M_pass", "PassWord"},
        {"m_info", "GO Service"},
        {"m_mail", "MAIL"},
        {"m_bbs", "BBS"},
        {"m_cb", "CB"},
        {"m_sta", "Forum"},
        {"m_news", "GO News"},
        {"M_COP", "GO Business"},
        {"m_tec", "GO Science"},
        {"m_book", "GO Index"},
        {"m_trv", "GO Hobby"},
        {"m_game", "GO AMUSE"},
        {"m_cmp", "GO Computer"},
        {"m_shop", "GO Shopping"},
        {"m_base", "GO Infocue"},
        {"m_comp", "GO Cis"},
        {"m_bgn", "GO Begie"},
        {"m_net", "GO Geteway"},
        {"m_pagon", "SET PAG ON"},
        {"m_pagoff", "SET PAG OFF"},
        {"m_mcheck", "MChk"},
        {"m_myfo", "MyForum"},
        {"m_new", "Go NEW"},
        {"m_textall", "DOW ALL PROT:NON"},
        {"m_textnew", "DOW NEW PROT:NON"},
        {"m_bplsall", "DOW ALL PROT:BPL"},
        {"m_bplsnew", "DOW NEW PROT:BPL"},
    };
    // The object name serves as the row's tag too. The carriage return is added here, so the table
    // leaves it out: M_mal with "MAIL" expects "MAIL\r".
    for (const auto& row : rows)
      QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QByteArray(row[1]) + '\r';
  }
  void hostCommands() {
    QFETCH(QString, item);
    QFETCH(QByteArray, sent);
    MainxFixture f;
    // A disabled action ignores trigger(), so the online state must be shown first.
    ShowOnlineState(f.w().controls());
    f.written.clear();
    // Triggered twice to show that the command can be repeated and keeps nothing back from the
    // first time: M_mal must give "MAIL\rMAIL\r".
    action(f, item)->trigger();
    action(f, item)->trigger();
    QCOMPARE(f.written, sent + sent);
    QVERIFY(f.dialogs.records().isEmpty());
    QVERIFY(f.modalWindows.isEmpty());
  }

  // text() returns the caption with its ampersands, so the mnemonics are compared as well, and so
  // is the leading blank of m_info.
  void menuCaptionsOfHostCommands() {
    MainxFixture f;
    QCOMPARE(action(f, QStringLiteral("M_member"))->text(), QStringLiteral("会員情報(K)"));
    QCOMPARE(action(f, QStringLiteral("m_info"))->text(), QStringLiteral(" 1.ｻｰﾋﾞｽ案内・検索(&A)"));
    QCOMPARE(action(f, QStringLiteral("m_net"))->text(), QStringLiteral("17.ｲﾝﾀｰﾈｯﾄ/他ﾈｯﾄ接続ｻｰﾋﾞｽ(&Q)"));
    QCOMPARE(action(f, QStringLiteral("m_bplsnew"))->text(), QStringLiteral("DOW NEW PROT:BPL(&Y)"));
  }

  void toolbarButtons_data() {
    QTest::addColumn<int>("button");
    // The effect is a small code: its first word is the kind, and the rest, if there is any, is
    // the window's name, the line sent or the dialog's title.
    QTest::addColumn<QString>("effect");
    QTest::newRow("2 dial") << 2 << QStringLiteral("dial");
    QTest::newRow("3 hang up") << 3 << QStringLiteral("question");
    QTest::newRow("5 registered commands") << 5 << QStringLiteral("window Comm");
    QTest::newRow("6 GO commands") << 6 << QStringLiteral("window Gogo");
    QTest::newRow("7 charges") << 7 << QStringLiteral("line GO BILL");
    QTest::newRow("8 mail") << 8 << QStringLiteral("line MAIL");
    QTest::newRow("9 text upload") << 9 << QStringLiteral("open ファイルを開く(無手順送信)");
    QTest::newRow("10 address book") << 10 << QStringLiteral("window Add");
    QTest::newRow("11 memo pad") << 11 << QStringLiteral("editor");
  }
  void toolbarButtons() {
    QFETCH(int, button);
    QFETCH(QString, effect);
    MainxFixture f;
    // The dial button is pressed in the offline state and the others in the online state, where
    // each is expected to be enabled.
    if (button == 2) {
      ShowOfflineState(f.w().controls());
    } else {
      ShowOnlineState(f.w().controls());
    }
    QSignalSpy dials(f.window.get(), &Mainx::dialRequested);
    // The answers are queued before the press because a dialog is answered while trigger() is
    // still running. The question gets No and the file dialog is cancelled.
    f.dialogs.answerNext(Dialogs::Answer::No);
    f.dialogs.chooseNextFile(std::nullopt);
    f.written.clear();
    QAction* pressed = f.w().controls().toolbar.button(button);
    QVERIFY(pressed->isEnabled());
    pressed->trigger();

    // "line GO BILL" splits into the kind "line" and the text "GO BILL"; the second section runs
    // to the end, so blanks inside the text are kept.
    const QString kind = effect.section(QLatin1Char(' '), 0, 0);
    const QString what = effect.section(QLatin1Char(' '), 1);
    // Dialing, windows and the editor are checked on every row, so a button that also does
    // something of another kind fails.
    QCOMPARE(dials.count(), kind == QStringLiteral("dial") ? 1 : 0);
    QCOMPARE(f.modalWindows, kind == QStringLiteral("window") ? QStringList{what} : QStringList());
    if (kind == QStringLiteral("line")) QCOMPARE(f.written, what.toLatin1() + '\r');
    QCOMPARE(f.desktop.editorsAsked > 0, kind == QStringLiteral("editor"));
    const bool asked = kind == QStringLiteral("question") || kind == QStringLiteral("open");
    // first() below needs a record, so a row that asks something must have left at least one.
    QVERIFY(f.dialogs.count() >= (asked ? 1 : 0));
    if (kind == QStringLiteral("question"))
      QCOMPARE(f.dialogs.records().first().icon, Dialogs::Icon::Question);
    if (kind == QStringLiteral("open")) {
      QCOMPARE(f.dialogs.records().first().kind, ScriptedDialogs::Record::Kind::OpenFile);
      QCOMPARE(f.dialogs.records().first().title, what);
    }
  }

  void disabledToolbarButtonDoesNothing() {
    MainxFixture f;
    ShowOfflineState(f.w().controls());
    f.written.clear();
    // These buttons act in the online state (charges, mail, text upload). Here trigger() is called
    // directly, and the disabled state alone has to stop it.
    for (int button : {7, 8, 9}) f.w().controls().toolbar.button(button)->trigger();
    QVERIFY(f.written.isEmpty());
    QVERIFY(f.dialogs.records().isEmpty());
  }

  // The steps build on each other: the panel remembers the row clicked last, so the test goes from
  // no row to row 1 and then to row 2.
  void sidePanelActsOnTheIconClickedLast() {
    MainxFixture f;
    showOnline(f);
    QListWidget* list = f.w().controls().side.ListView1;
    QCOMPARE(list->count(), 5);
    f.written.clear();

    // Before any click a double click does nothing.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, emptyPlace(list));
    QVERIFY(f.modalWindows.isEmpty());

    // A click only remembers the icon.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, iconCentre(list, 1));
    QVERIFY(f.modalWindows.isEmpty());
    QVERIFY(f.written.isEmpty());

    // A double click on an empty part repeats the icon clicked last: 一行コマンド.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, emptyPlace(list));
    QCOMPARE(f.modalWindows, QStringList{QStringLiteral("Oneline")});
    // Once the one-line window has closed, typing must go to the terminal again and not to the
    // list.
    QCOMPARE(QApplication::focusWidget(), f.w().comm().view());

    // A double click on an icon runs that icon: 送金代行.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, iconCentre(list, 2));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, iconCentre(list, 2));
    // A single copy of the line shows that the click alone sent nothing and that the double click
    // ran the icon once.
    QCOMPARE(f.written, QByteArray("GO SWREG\r"));
  }

  void sidePanelBreakAfterLogin() {
    MainxFixture f;
    f.w().showOnScreen();
    VTRY_VERIFY(f.w().firstLayoutDone());
    f.w().dialCommand();
    // Read without waiting, so the login must be complete when dialCommand returns.
    QVERIFY(f.w().flags().online());
    QListWidget* list = f.w().controls().side.ListView1;
    // Ties row 3 to its caption; if the icons were reordered, the test would fail here and not
    // later with a puzzling screen.
    QCOMPARE(list->item(3)->text(), QStringLiteral("ブレイク送信"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, iconCentre(list, 3));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, emptyPlace(list));
    // The text comes back from the simulated host, so the screen is polled until it shows up.
    VTRY_VERIFY(screenText(f.w().comm()).contains(QStringLiteral("（中断しました）")));
  }

  void statusBarOpensOnelineInEveryState() {
    MainxFixture f;
    f.w().showOnScreen();
    VTRY_VERIFY(f.w().firstLayoutDone());
    // At least one of the two menu commands is disabled at this point, yet a click on either
    // status panel must still open the one-line window.
    QVERIFY(!action(f, QStringLiteral("m_one"))->isEnabled() ||
            !action(f, QStringLiteral("M_comm"))->isEnabled());
    QTest::mouseClick(f.w().statusPanels().panel(1), Qt::LeftButton);
    QTest::mouseClick(f.w().statusPanels().panel(5), Qt::LeftButton);
    QCOMPARE(f.modalWindows, (QStringList{QStringLiteral("Oneline"), QStringLiteral("Oneline")}));
  }

  void tenKeys_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("sent");
    // Keys count from 1, so entry 0 is only a filler. Digits go out alone, key 10 being 0, while
    // keys 11 and 12 add a carriage return and key 13 sends nothing else.
    const char* const texts[] = {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "E\r", "M\r", "\r"};
    for (int i = 1; i <= 13; ++i)
      QTest::newRow(qPrintable(QStringLiteral("key %1").arg(i))) << i << QByteArray(texts[i]);
  }
  void tenKeys() {
    QFETCH(int, index);
    QFETCH(QByteArray, sent);
    MainxFixture f;
    showOnline(f);
    f.written.clear();
    QPushButton* key = f.w().controls().side.tenKey(index);
    QVERIFY(key->isEnabled());
    QTest::mouseClick(key, Qt::LeftButton);
    QCOMPARE(f.written, sent);
    QCOMPARE(QApplication::focusWidget(), f.w().comm().view());
  }

  // Every line end goes out as the Enter key; nothing is added at the end.
  void clipboardLineEndsGoOutAsEnter_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("sent");
    // The full-width letters become two bytes each in code page 932, so the second line is 82 6E
    // 82 6A, and the line feed before it turns into a single carriage return.
    QTest::newRow("LF of this desktop")
        << QStringLiteral("READ 12\nＯＫ") << QByteArray("READ 12\r\x82\x6e\x82\x6a");
    QTest::newRow("CR LF") << QStringLiteral("A\r\nB\r\n") << QByteArray("A\rB\r");
    QTest::newRow("lone CR, blank lines kept") << QStringLiteral("A\r\rB\n\n") << QByteArray("A\r\rB\r\r");
    QTest::newRow("empty") << QString() << QByteArray();
  }
  void clipboardLineEndsGoOutAsEnter() {
    QFETCH(QString, clipboard);
    QFETCH(QByteArray, sent);
    MainxFixture f;
    ShowOnlineState(f.w().controls());
    f.written.clear();
    QApplication::clipboard()->setText(clipboard);
    action(f, QStringLiteral("m_clip"))->trigger();
    QCOMPARE(f.written, sent);
    // The clipboard belongs to the whole application, so it is emptied to keep this text out of
    // the tests that follow.
    QApplication::clipboard()->clear();
  }

  // Ctrl+S sends the clipboard only while its menu is open to the user.
  void clipboardShortcutFollowsItsMenu_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("logged in") << QStringLiteral("online") << QByteArray("MES\r");
    QTest::newRow("offline") << QStringLiteral("offline") << QByteArray();
    QTest::newRow("dialing or transferring") << QStringLiteral("busy") << QByteArray();
  }
  void clipboardShortcutFollowsItsMenu() {
    QFETCH(QString, state);
    QFETCH(QByteArray, sent);
    MainxFixture f;
    showOnline(f);
    // Qt runs a shortcut only in the active window, so without this wait the key could be lost and
    // the offline rows would pass for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    if (state == QStringLiteral("offline")) ShowOfflineState(f.w().controls());
    if (state == QStringLiteral("busy")) ShowDialingState(f.w().controls());
    QApplication::clipboard()->setText(QStringLiteral("MES\n"));
    QWidget* terminal = f.w().comm().view();
    terminal->setFocus();
    f.written.clear();

    QTest::keyClick(terminal, Qt::Key_S, Qt::ControlModifier);

    // In the offline and busy rows nothing at all may go out, not even a control character for
    // Ctrl+S from the terminal itself.
    QCOMPARE(f.written, sent);
    QCOMPARE(action(f, QStringLiteral("m_clip"))->isEnabled(), !sent.isEmpty());
    QApplication::clipboard()->clear();
  }

  // Without a secret store a password the file cannot carry is told at the
  // first save after its entry, not at every window's save after it.
  void passwordNotStoredIsToldOnce() {
    MainxFixture f([](Settings& s) { s.Password = QStringLiteral("pass-d"); });
    // Saving succeeds although the password is left out. The second save and the command window
    // after it must add no further message.
    QVERIFY(f.w().SaveSettings());
    QVERIFY(f.w().SaveSettings());
    f.w().registeredCommandsCommand();
    QCOMPARE(f.dialogs.count(), 1);
    QVERIFY2(f.dialogs.records().constFirst().text.contains(QStringLiteral("パスワードは保存しませんでした")),
             qPrintable(f.dialogs.records().constFirst().text));
    QVERIFY(QFile::exists(QDir(f.dir.path()).filePath(QStringLiteral("quorrin.ini"))));
  }

  void f1OpensTheManual() {
    MainxFixture f;
    showOnline(f);
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    // Only the action's signal is watched: the key must get past the terminal, which has the
    // focus, and trigger the action once.
    QSignalSpy opened(action(f, QStringLiteral("m_manual")), &QAction::triggered);
    QTest::keyClick(f.w().comm().view(), Qt::Key_F1);
    QCOMPARE(opened.size(), 1);
  }

  void focusGoesBackToTheTerminal() {
    MainxFixture f;
    showOnline(f);
    QWidget* terminal = f.w().comm().view();
    QLineEdit elsewhere(&f.w());
    elsewhere.show();
    auto awayAndBack = [&](const std::function<void()>& touch) {
      elsewhere.setFocus();
      // Waits until the focus has really left the terminal; otherwise the wait after touch() could
      // succeed at once without proving anything.
      VTRY_COMPARE(QApplication::focusWidget(), &elsewhere);
      touch();
      VTRY_COMPARE(QApplication::focusWidget(), terminal);
    };
    awayAndBack([&] { f.w().controls().side.ListView1->setFocus(); });
    // The keys start some pixels inside the pane, so the point (1, 1) hits the pane itself and
    // presses no key.
    awayAndBack([&] { QTest::mouseClick(f.w().controls().side.KeyPane, Qt::LeftButton, {}, QPoint(1, 1)); });
    awayAndBack([&] { QTest::mouseClick(f.w().controls().side.SSPanel1, Qt::LeftButton, {}, QPoint(2, 2)); });
    awayAndBack([&] {
      QToolBar* bar = f.w().controls().toolbar.bar;
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 2, bar->height() / 2));
    });
  }

  // The code word opens the monitor and shows the connected presentation
  // without a connection; OnlineFlag stays "NO".
  void codeWordOpensTheMonitor() {
    MainxFixture f([](Settings& s) { s.UserId = QStringLiteral("QZH46027"); });
    ShowOfflineState(f.w().controls());
    // Runs while runCommand below is still inside the modal window, so it both types the word and
    // closes the entry.
    f.drive = [](QDialog& window) {
      window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("KWTRA"));
      window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    };
    f.written.clear();
    f.w().runCommand(QStringLiteral("m_one"));
    QVERIFY(f.written.isEmpty());
    auto* monitor = f.w().findChild<Opnig*>(QStringLiteral("Opnig"));
    QVERIFY(monitor);
    QVERIFY(monitor->isVisible());
    // The offline state was shown at the start, so this button being enabled shows that the
    // presentation changed while the flag stayed as it was.
    QVERIFY(f.w().controls().toolbar.button(7)->isEnabled());
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("NO"));
    monitor->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    VTRY_VERIFY(!f.w().findChild<Opnig*>(QStringLiteral("Opnig")));
  }

  // A new GO entry is added, sent and kept; the host answers on the screen.
  void goWindowAddsSendsAndKeeps() {
    MainxFixture f;
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    // The order is needed: Command1 puts the entry into the list, and only then is there a row 0
    // to select for Command3 to send.
    f.drive = [](QDialog& window) {
      window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("NEWS"));
      window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
      auto* list = window.findChild<QListWidget*>(QStringLiteral("List1"));
      list->setCurrentRow(0);
      window.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
    };
    f.written.clear();
    action(f, QStringLiteral("M_gogo"))->trigger();
    QCOMPARE(f.written, QByteArray("Go NEWS\r"));
    QCOMPARE(f.w().settings().GoList.used(), QStringList{QStringLiteral("NEWS")});
    VTRY_VERIFY(screenText(f.w().comm()).contains(QStringLiteral("国内ニュース")));
    // Reads the file into fresh settings, so the check covers what was stored on disk and not what
    // the window holds in memory.
    Settings reread;
    SettingsStore(f.w().home().settingsFile(), f.secrets).load(reread);
    QCOMPARE(reread.GoList.used(), QStringList{QStringLiteral("NEWS")});
  }
};

QUORRIN_TEST(TestMainCommands);
#include "tst_main_commands.moc"
