/*
 * Closes the main window when idle, online, in the middle of a login and by destroying it, and
 * checks which questions are asked, what becomes of the log and whether the line is dropped. The
 * remaining tests cover the log viewer and the settings dialogs reached from the menu. Dialog
 * answers and file choices are queued before the action that uses them and are taken in that
 * order. Actions scheduled on the virtual clock run while dialCommand is still waiting.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "connection/line_session.h"
#include "services/log_viewer.h"
#include "terminal/comm.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>

class TestShutdown : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void closeAfterAConnection_data() {
    QTest::addColumn<QString>("logSave");
    QTest::addColumn<QList<Dialogs::Answer>>("answers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("logKept");
    using A = Dialogs::Answer;
    // The answers stand in the order of the questions: first quitting, then saving the log. Cancel
    // ends it after the first, so the second is never asked.
    QTest::newRow("cancelled") << QStringLiteral("L_Yes") << QList<A>{A::Cancel} << false << 1 << true;
    QTest::newRow("log kept on Yes") << QStringLiteral("L_Yes") << QList<A>{A::Ok, A::Yes} << true << 2
                                     << true;
    QTest::newRow("log deleted on No")
        << QStringLiteral("L_Yes") << QList<A>{A::Ok, A::No} << true << 2 << false;
    // L_No leaves out the question, not the log: the file is still there afterwards.
    QTest::newRow("L_No keeps it unasked") << QStringLiteral("L_No") << QList<A>{A::Ok} << true << 1 << true;
  }
  void closeAfterAConnection() {
    QFETCH(QString, logSave);
    QFETCH(QList<Dialogs::Answer>, answers);
    QFETCH(bool, closes);
    QFETCH(int, questions);
    QFETCH(bool, logKept);
    MainxFixture f([&](Settings& s) { s.LogSave = logSave; });
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    // Read before closing, because a completed close clears the name.
    const QString log = f.w().comm().CaptureFileName();
    for (Dialogs::Answer a : answers) f.dialogs.answerNext(a);
    f.w().show();
    QCOMPARE(f.w().close(), closes);
    QCOMPARE(f.dialogs.count(), questions);
    QCOMPARE(f.dialogs.records().at(0).title, QStringLiteral("Ｑｕｏｒｒｉｎ"));
    QCOMPARE(f.dialogs.records().at(0).text, QStringLiteral("クォリンを終了してもいいですか"));
    QCOMPARE(f.dialogs.records().at(0).buttons, Dialogs::Buttons::OkCancel);
    if (questions == 2)
      QCOMPARE(f.dialogs.records().at(1).text, QStringLiteral("今回の通信記録をログに保存しますか"));
    QCOMPARE(QFile::exists(log), logKept);
    // A cancelled close must leave everything as it was: the log name, the online flag and the
    // carrier.
    QCOMPARE(f.w().comm().CaptureFileName().isEmpty(), closes);
    QCOMPARE(f.w().flags().online(), !closes);
    QCOMPARE(f.w().comm().CarrierDetect(), !closes);
  }

  void noKeepsTheDaysEarlierRuns() {
    MainxFixture f([](Settings& s) { s.LogSave = QStringLiteral("L_Yes"); });
    // Built with the session's own function, so the file prepared here is the one the connection
    // will add to. The comparison after the dial confirms it.
    const QString log = LineSession::logFileName(f.w().home().logFolder(), f.clock.now().date());
    const QByteArray earlier = QByteArrayLiteral("an earlier run of the day\r\n\x82\xA0");
    {
      // The block closes the file, so its content is on disk before the dial opens the same log.
      QFile file(log);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    QCOMPARE(f.w().comm().CaptureFileName(), log);
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.dialogs.answerNext(Dialogs::Answer::No);
    f.w().show();
    QVERIFY(f.w().close());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Answering No removes only this connection's part. Deleting the whole file would lose the
    // earlier run, so the content is compared byte for byte.
    QCOMPARE(file.readAll(), earlier);
  }

  void closeWithoutADial() {
    MainxFixture f([](Settings& s) { s.LogSave = QStringLiteral("L_Yes"); });
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().show();
    QVERIFY(f.w().close());
    // Even with L_Yes there is no question about a log, as nothing was captured, and no empty file
    // may be left in the folder.
    QCOMPARE(f.dialogs.count(), 1);
    QVERIFY(QDir(f.w().home().logFolder()).isEmpty());
  }

  void closeWhileALoginWaits() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("997"); });
    f.w().show();
    bool closed = false;
    // Called from inside dialCommand, which is waiting for a number that never answers. The close
    // has to end that wait and let dialCommand return.
    f.clock.at(5000, f.window.get(), [&] {
      f.dialogs.answerNext(Dialogs::Answer::Ok);
      closed = f.w().close();
    });
    // Asked again while the first close is still dropping the line: no second question.
    f.clock.at(6000, f.window.get(), [&] { f.w().close(); });
    f.w().dialCommand();
    QVERIFY(closed);
    // This comes from the first close. The login must not add a failure message once the window is
    // closing.
    QCOMPARE(f.dialogs.count(), 1);
    QVERIFY(!f.w().isVisible());
    QVERIFY(!f.w().flags().online());
    QCOMPARE(f.w().comm().CaptureFileName(), QString());
  }

  void windowDestroyedWhileALoginWaits() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("997"); });
    f.clock.at(5000, [&f] { f.window.reset(); });
    // Points to a destroyed window once dialCommand returns, so it may not be used after that
    // call. The test passes if the call gets back from its wait at all.
    Mainx* w = f.window.get();
    w->dialCommand();
    QVERIFY(!f.window);
  }

  void monthFilters() {
    const QStringList filters = logMonthFilters();
    QCOMPARE(filters.size(), 12);
    // The label pads the month with a space and the pattern with a zero. The two question marks
    // cover the year in names like F960105.log, and both spellings of the extension are listed.
    QCOMPARE(filters.at(0), QStringLiteral(" 1月のログ (F??01*.LOG F??01*.log)"));
    QCOMPARE(filters.at(11), QStringLiteral("12月のログ (F??12*.LOG F??12*.log)"));
  }

  // The dialog opens on the month of the clock; an editor that cannot start is told.
  void logViewerOpensTheChosenLog() {
    MainxFixture f;
    f.w().dialCommand();
    const QString log = f.w().comm().CaptureFileName();
    f.dialogs.chooseNextFile(log);
    // An empty choice stands for a cancelled file dialog, so the second trigger must open nothing
    // and the list of opened files keeps its one entry.
    f.dialogs.chooseNextFile(std::nullopt);
    f.dialogs.chooseNextFile(log);
    QAction* viewer = f.w().findChild<QAction*>(QStringLiteral("M_Log"));
    viewer->trigger();
    viewer->trigger();
    QCOMPARE(f.desktop.shiftJisOpened, QStringList{log});
    // File requests are recorded along with the message boxes, one for each trigger so far.
    QCOMPARE(f.dialogs.count(), 2);
    const auto& request = f.dialogs.records().constFirst();
    QCOMPARE(request.title, QStringLiteral("ログビュアー(ファイルを開く)"));
    const int month = f.clock.now().date().month();
    const QString pattern = QStringLiteral("F??%1*.log").arg(month, 2, 10, QLatin1Char('0'));
    QVERIFY2(request.text.endsWith(QLatin1Char('/') + pattern), qPrintable(request.text));
    QCOMPARE(request.filter, logMonthFilters().at(month - 1));

    f.desktop.editorStarts = false;
    viewer->trigger();
    // The third trigger adds two records, the file request and then the warning that the editor
    // did not start.
    QCOMPARE(f.dialogs.count(), 4);
    const auto& failure = f.dialogs.records().constLast();
    QCOMPARE(failure.icon, Dialogs::Icon::Exclamation);
    QCOMPARE(failure.title, QStringLiteral("ログビュアー"));
    QVERIFY2(failure.text.contains(QStringLiteral("QUORRIN_EDITOR")), qPrintable(failure.text));
  }

  void logViewerFollowsTheMonth() {
    MainxFixture f;
    // No month has more than 31 days, so each step of 40 days is sure to land in a different
    // month, whatever the starting date.
    for (int ahead : {0, 40, 80}) {
      f.clock.daysAhead = ahead;
      // Without this, constFirst() would go on returning the first round's request.
      f.dialogs.clear();
      f.w().findChild<QAction*>(QStringLiteral("M_Log"))->trigger();
      const int month = f.clock.now().date().month();
      QCOMPARE(f.dialogs.records().constFirst().filter, logMonthFilters().at(month - 1));
    }
  }

  void settingsDialogsOpenFromTheMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("m_modem") << QStringLiteral("m_modem") << QStringLiteral("Set_Modem");
    QTest::newRow("m_nifty") << QStringLiteral("m_nifty") << QStringLiteral("Set_Nifty");
    QTest::newRow("m_Omake") << QStringLiteral("m_Omake") << QStringLiteral("Set_Opt");
  }
  void settingsDialogsOpenFromTheMenu() {
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    MainxFixture f;
    QAction* action = f.w().findChild<QAction*>(item);
    action->trigger();
    // A second trigger while the dialog is open must not create another, which the count of one
    // below checks.
    action->trigger();
    const QList<QDialog*> open = f.w().findChildren<QDialog*>(dialog);
    QCOMPARE(open.size(), 1);
    QVERIFY(open.constFirst()->isVisible());
    open.constFirst()->reject();
    // A closed dialog has to be destroyed and not just hidden, or old ones would pile up under the
    // window. That may happen a little after reject(), so it is waited for.
    VTRY_VERIFY(f.w().findChildren<QDialog*>(dialog).isEmpty());
  }
};

QUORRIN_TEST(TestShutdown);
#include "tst_shutdown.moc"
