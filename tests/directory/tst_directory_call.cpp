#include "common/directory_calls.h"
#include "common/file_bytes.h"
#include "common/find_control.h"
#include "common/login_host.h"
#include "common/mainx_fixture.h"
#include "common/tcp_host.h"
#include "common/test_registry.h"
#include "connection/line_session.h"
#include "directory/entry_dialog.h"
#include "login/directory.h"
#include "netmodem/net_line.h"
#include "shell/elided_widgets.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// One line the user types at a prompt.
struct Typed {
  QString prompt;  // on the cursor's row before the line is typed
  QString text;
  bool echoed;
};

QString cursorLine(Comm& comm) {
  return rowText(comm.terminal().screen(), comm.terminal().state().cursorRow());
}

bool screenHasText(Comm& comm, const QString& text) {
  for (int r = 0; r < comm.terminal().screen().rows(); ++r)
    if (rowText(comm.terminal().screen(), r).contains(text)) return true;
  return false;
}

// The lines a host read, whatever ends them: a telnet client ends a line with CR NUL.
QByteArray lines(QByteArray heard) { return heard.replace('\n', "").replace('\0', ""); }

}  // namespace

// A login recorded through the main window from the dialing directory, saved
// into phonebook.ini, and run by the program on the next call of the entry.
class TestDirectoryCall : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void recordSaveAndReplay_data() {
    QTest::addColumn<bool>("service");   // the service through telnet, else a host with a login of its own
    QTest::addColumn<bool>("fromMenu");  // the recording ends from the menu, else with the button
    QTest::addColumn<QList<Typed>>("login");
    QTest::addColumn<QString>("loggedIn");  // on the screen once logged in
    const QString password = QString::fromLatin1(kPassword);
    QTest::newRow("a host's own login, ended with the button")
        << false << false
        << QList<Typed>{{u"login:"_s, u"guest"_s, true},
                        {u"Password:"_s, password, false},
                        {u"Select"_s, u"1"_s, true}}
        << u"No news today."_s;
    QTest::newRow("the service through telnet, ended from the menu")
        << true << true
        << QList<Typed>{{u"HOST NAME:"_s, u"NIFTY"_s, true},
                        {u"(RETURN=TTY):"_s, QString(), true},
                        {u"サービスコード"_s, u"SVC"_s, true},
                        {u"利用者ＩＤ"_s, u"ABC01234"_s, true},
                        {u"パスワード"_s, u"PASS"_s, false}}
        << u"ようこそ"_s;
  }
  void recordSaveAndReplay() {
    QFETCH(bool, service);
    QFETCH(bool, fromMenu);
    QFETCH(QList<Typed>, login);
    QFETCH(QString, loggedIn);
    NetFixture f;
    LoginHost loginHost(f.clock);
    TcpHost serviceHost(f.clock, 7, true);
    const QByteArray& heard = service ? serviceHost.heard : loginHost.heard;
    const quint16 port = service ? serviceHost.port() : loginHost.port();
    const QString book = f.book();
    const QByteArray comment = "; hosts of my own\n"_ba;
    QVERIFY(writeAll(book, comment + entryLine(port, service ? ",telnet" : ",raw")));
    Comm& comm = f.w().comm();
    auto* recordEnd = findControl<QPushButton>(&f.w(), u"recordEnd"_s);
    QAction* recordEndItem = f.w().findChild<QAction*>(u"M_recEnd"_s);
    auto* progress = f.w().findChild<ActivityBar*>(u"TransferProgress"_s);
    QVERIFY(recordEnd->isHidden() && !recordEndItem->isVisible());

    // Recording: the user logs in by hand, as always.
    f.drive = pressInDirectory(u"record"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(comm.CarrierDetect());
    VTRY_VERIFY(!recordEnd->isHidden());
    QVERIFY(recordEndItem->isVisible());
    for (const Typed& line : login) {
      f.clock.runUntil([&] { return cursorLine(comm).contains(line.prompt); }, 30'000);
      QVERIFY2(cursorLine(comm).contains(line.prompt), qPrintable(cursorLine(comm)));
      QVERIFY2(typeLine(comm, f.clock, heard, line.text, line.echoed), qPrintable(line.text));
    }
    VTRY_VERIFY(screenHasText(comm, loggedIn));
    QCOMPARE(
        progress->fullText(),
        u"ログインを記録しています（%1 行）。終わったら「記録終了」を押してください"_s.arg(login.size()));

    // The steps in the entry's table, the secret only marked; saved as they are.
    QList<LoginStep> shown;
    f.drive = [&](QDialog& dialog) {
      auto& entryDialog = static_cast<EntryDialog&>(dialog);
      auto* table = dialog.findChild<QTableWidget*>(u"steps"_s);
      QCOMPARE(table->rowCount(), login.size());
      for (int row = 0; row < login.size(); ++row) {
        const QString waitFor = table->item(row, EntryDialog::WaitFor)->text();
        QVERIFY2(waitFor.contains(login[row].prompt) || login[row].prompt.contains(waitFor),
                 qPrintable(waitFor));
        QCOMPARE(table->item(row, EntryDialog::Send)->text() == login[row].text, login[row].echoed);
      }
      shown = entryDialog.entry().steps;
      entryDialog.accept();
    };
    const qsizetype messagesBefore = f.dialogs.count();
    if (fromMenu) {
      recordEndItem->trigger();
    } else {
      recordEnd->click();
    }
    QVERIFY(recordEnd->isHidden() && !recordEndItem->isVisible());
    QCOMPARE(f.modalWindows.last(), u"DirectoryEntry"_s);
    QCOMPARE(f.dialogs.count(), messagesBefore);
    QCOMPARE(shown.size(), login.size());

    const QByteArray onDisk = fileBytes(book);
    QVERIFY2(onDisk.startsWith(comment), onDisk.constData());
    QString problem;
    const std::optional<Directory> saved = Directory::read(book, &problem);
    QVERIFY2(saved, qPrintable(problem));
    QCOMPARE(saved->entries().size(), 1);
    QCOMPARE(saved->entries().first().steps, shown);
    const LoginStep& secretStep = shown.last().isSecret() ? shown.last() : shown[1];
    QVERIFY(secretStep.isSecret());
    QCOMPARE(f.secrets.secrets().keys(), QStringList{secretStep.secretKey});
    const QString secret = f.secrets.secrets().value(secretStep.secretKey);
    QCOMPARE(secret, service ? u"PASS"_s : QString::fromLatin1(kPassword));
    QVERIFY2(!onDisk.contains(secret.toUtf8()), onDisk.constData());

    // The next call of the entry logs in by itself.
    if (service) {
      f.dialogs.answerNext(Dialogs::Answer::Ok);
      f.w().runCommand(u"M_close"_s);
    } else {
      loginHost.hangUp();
    }
    VTRY_VERIFY(!comm.CarrierDetect());
    f.clock.settle();
    const QByteArray before = heard;
    comm.ClearScreen();
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(!progress->isHidden() && progress->fullText().startsWith(u"ログイン 1/"_s));
    VTRY_VERIFY(progress->isHidden());
    QByteArray expected;
    for (const Typed& line : login) expected += line.text.toUtf8() + '\r';
    VTRY_COMPARE(lines(heard.mid(before.size())), expected);
    VTRY_VERIFY(screenHasText(comm, loggedIn));
    QVERIFY(!f.dialogs.anyUnscripted());
    QVERIFY(recordEnd->isHidden());
  }

  // A recording that is not saved leaves the book as it was and no secret behind.
  void recordingNotSaved_data() {
    QTest::addColumn<bool>("typed");  // the user logged in, then cancelled the table
    QTest::newRow("table cancelled") << true;
    QTest::newRow("nothing typed") << false;
  }
  void recordingNotSaved() {
    QFETCH(bool, typed);
    NetFixture f;
    LoginHost host(f.clock);
    const QByteArray before = "; mine\n" + entryLine(host.port());
    QVERIFY(writeAll(f.book(), before));
    Comm& comm = f.w().comm();
    f.drive = pressInDirectory(u"record"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(cursorLine(comm).contains(u"login:"_s));
    if (typed) {
      QVERIFY(typeLine(comm, f.clock, host.heard, u"guest"_s, true));
      VTRY_VERIFY(cursorLine(comm).contains(u"Password:"_s));
      QVERIFY(typeLine(comm, f.clock, host.heard, QString::fromLatin1(kPassword), false));
    }
    f.drive = [](QDialog& dialog) { dialog.reject(); };
    f.dialogs.clear();
    // The call's end ends the recording too.
    host.hangUp();
    VTRY_VERIFY(!comm.CarrierDetect());
    VTRY_VERIFY(f.w().findChild<QPushButton*>(u"recordEnd"_s)->isHidden());
    f.clock.settle();
    QCOMPARE(f.modalWindows.contains(u"DirectoryEntry"_s), typed);
    QCOMPARE(f.dialogs.count(), typed ? 0 : 1);
    QCOMPARE(fileBytes(f.book()), before);
    QVERIFY(f.secrets.secrets().isEmpty());
  }

  // Quitting while a login is recorded offers the recorded steps first, while
  // the call is still up: the table does not open inside the quit's hang-up.
  void quittingOffersTheRecordingFirst() {
    NetFixture f;
    LoginHost host(f.clock);
    QVERIFY(writeAll(f.book(), entryLine(host.port())));
    Comm& comm = f.w().comm();
    f.drive = pressInDirectory(u"record"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(cursorLine(comm).contains(u"login:"_s));
    QVERIFY(typeLine(comm, f.clock, host.heard, u"guest"_s, true));
    bool upWhenOffered = false;
    f.drive = [&](QDialog& dialog) {
      upWhenOffered = comm.CarrierDetect() && !f.w().session().hangingUp();
      dialog.accept();
    };
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().show();
    QVERIFY(f.w().close());
    QCOMPARE(f.modalWindows.last(), u"DirectoryEntry"_s);
    QVERIFY(upWhenOffered);
    QVERIFY(fileBytes(f.book()).contains("@send=guest"));
  }

  // From the dial until the carrier comes up the window is busy, as for the
  // service's own dial: only the hang-up works. A dial that fails, or that
  // the user stops, leaves the window offline again.
  void aDialHoldsTheWindowUntilItEnds() {
    NetFixture f;
    f.window->showOnScreen();
    auto enabled = [&](const char* name) {
      return f.w().findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };
    auto dialling = [&] {
      return !enabled("M_tel") && !enabled("Toolbar1_2") && !enabled("M_load") && !enabled("m_set") &&
             enabled("Toolbar1_3");
    };
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    VTRY_VERIFY(f.w().firstLayoutDone());
    QVERIFY(f.offline());
    f.drive = pressInDirectory(u"dial"_s);

    // A host that takes the connection and never answers SSH's greeting.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(writeAll(f.book(), "@address=ssh://guest@127.0.0.1:" + QByteArray::number(silent.serverPort()) +
                                   "\n@name=Test host\n"));
    f.w().runCommand(u"M_dir"_s);
    QVERIFY(dialling());
    f.clock.runFor(2'000);
    QVERIFY(dialling());
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().runCommand(u"M_close"_s);
    VTRY_VERIFY(f.offline());

    quint16 closedPort = 0;
    {
      QTcpServer gone;
      QVERIFY(gone.listen(QHostAddress::LocalHost));
      closedPort = gone.serverPort();
    }
    QVERIFY(writeAll(f.book(), entryLine(closedPort)));
    f.w().runCommand(u"M_dir"_s);
    QVERIFY(dialling());
    VTRY_VERIFY(f.offline());
    QCOMPARE(f.panel(1), u"接続できませんでした（BUSY）"_s);

    LoginHost host(f.clock);
    QVERIFY(writeAll(f.book(), entryLine(host.port())));
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(f.w().comm().CarrierDetect());
    QVERIFY(!enabled("M_tel"));
    QVERIFY(enabled("M_close") && enabled("M_com"));
    QCOMPARE(f.panel(1), u"回線がつながりました"_s);
    // Logged as every call of the run is, from its dial on.
    const QString log = f.w().comm().CaptureFileName();
    QCOMPARE(QFileInfo(log).dir(), QDir(f.w().home().logFolder()));
    VTRY_VERIFY(fileBytes(log).contains("login:"));
    QVERIFY(fileBytes(log).contains("BUSY"));
  }

  // The login runs on the call its dial brought, never on one that came up after the dial failed,
  // and stops at the user's first key.
  void loginRunsOnItsOwnCallOnly_data() {
    QTest::addColumn<bool>("numeric");  // the modem's results as numbers: only the user knows the dial failed
    QTest::newRow("failure read from the modem's words") << false;
    QTest::newRow("the user dials by hand") << true;
  }
  void loginRunsOnItsOwnCallOnly() {
    QFETCH(bool, numeric);
    NetFixture f;
    LoginHost host(f.clock);
    f.secrets.write(u"phonebook/test-2"_s, QString::fromLatin1(kPassword));
    quint16 closedPort = 0;
    {
      QTcpServer gone;
      QVERIFY(gone.listen(QHostAddress::LocalHost));
      closedPort = gone.serverPort();
    }
    QVERIFY(writeAll(f.book(), entryLine(closedPort) + kLoginSteps));
    Comm& comm = f.w().comm();
    if (numeric) comm.SendText(u"ATV0\r"_s);
    f.clock.settle();
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    f.clock.runFor(5'000);
    QVERIFY(screenHasText(comm, numeric ? u"7"_s : u"BUSY"_s));

    const QString dial = u"ATDT127.0.0.1:%1,raw\r"_s.arg(host.port());
    if (numeric) {
      QTest::keyClicks(comm.view(), dial);
    } else {
      comm.SendText(dial);
    }
    VTRY_VERIFY(cursorLine(comm).contains(u"login:"_s));
    f.clock.runFor(60'000);
    QCOMPARE(host.heard, QByteArray());
    host.hangUp();
    VTRY_VERIFY(!comm.CarrierDetect());

    // Dialled from the directory, the login runs until the user types.
    QVERIFY(writeAll(f.book(), entryLine(host.port()) + kLoginSteps));
    host.delayMs = 5'000;
    f.clock.settle();
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(host.heard == "guest\r");
    QTest::keyClicks(comm.view(), u"x"_s);
    f.clock.runFor(60'000);
    QCOMPARE(host.heard, "guest\rx"_ba);
    QCOMPARE(f.dialogs.count(), 0);
    QVERIFY(f.w().findChild<ActivityBar*>(u"TransferProgress"_s)->isHidden());
  }

  // An entry whose options the program does not understand is dialled like
  // any other, and the modem says why it does not call.
  void entryNotUnderstoodSaysSoWhenDialled_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("told");
    QTest::newRow("by its number") << "0120-00-0005=127.0.0.1:%1,raw,fsat"_ba
                                   << u"電話帳の番号 0120000005 の行の「,fsat」"_s;
    QTest::newRow("by its address") << "@address=127.0.0.1:%1,raw,fsat"_ba
                                    << u"ダイヤルした接続先の「,fsat」"_s;
  }
  void entryNotUnderstoodSaysSoWhenDialled() {
    QFETCH(QByteArray, line);
    QFETCH(QString, told);
    NetFixture f;
    LoginHost host(f.clock);
    QVERIFY(writeAll(f.book(), line.replace("%1", QByteArray::number(host.port())) + "\n" + kLoginSteps));
    Comm& comm = f.w().comm();
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(screenHasText(comm, u"NO CARRIER"_s));
    f.clock.settle();
    QStringList shown;
    for (const ScriptedDialogs::Record& r : f.dialogs.records()) shown << r.text;
    QVERIFY2(shown.size() == 1 && shown.first().contains(told), qPrintable(shown.join(u'\n')));
    QCOMPARE(host.calls, 0);
    QVERIFY(!comm.CarrierDetect());
  }

  // A wrong password ends the recorded login at the host's refusal, not at the step's limit.
  void refusedLoginEndsAtOnce() {
    NetFixture f;
    LoginHost host(f.clock);
    f.secrets.write(u"phonebook/test-2"_s, u"wrong"_s);
    QVERIFY(writeAll(f.book(), entryLine(host.port()) + kLoginSteps));
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    const qint64 dialled = f.clock.elapsedMs();
    VTRY_VERIFY(!f.dialogs.records().isEmpty());
    QVERIFY(f.clock.elapsedMs() - dialled < LoginStep::kDefaultLimitMs);
    QCOMPARE(
        f.dialogs.records().first().text,
        u"ログイン 3/3 で止まりました: 「Select [1-2]:」を待つうちに、ホストがログインを断る「Login incorrect」が来ました"_s);
    QVERIFY(f.w().comm().CarrierDetect());
  }
};

QUORRIN_TEST(TestDirectoryCall);
#include "tst_directory_call.moc"
