#include "common/directory_calls.h"
#include "common/file_bytes.h"
#include "common/test_registry.h"
#include "core/call_marks.h"
#include "shell/elided_widgets.h"
#include "terminal/comm.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A directory entry of LoginHost, logged in on its first call.
struct Rig {
  explicit Rig(const QByteArray& more) : host(f.clock) {
    f.secrets.write(u"phonebook/test-2"_s, QString::fromLatin1(kPassword));
    QVERIFY(writeAll(f.book(), entryLine(host.port()) + more + kLoginSteps));
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    VTRY_VERIFY(host.inside);
    progress = f.w().findChild<ActivityBar*>(u"TransferProgress"_s);
    call = findControl<QPushButton>(&f.w(), u"reconnectCall"_s);
    dismiss = findControl<QPushButton>(&f.w(), u"reconnectDismiss"_s);
  }

  // The host's line goes; the host logs the caller in again on its next call.
  void drop() {
    host.inside = false;
    host.hangUp();
    VTRY_VERIFY(!f.w().comm().CarrierDetect());
  }
  QString shown() { return progress->isHidden() ? QString() : progress->fullText(); }

  // What the day's call marks say happened, in order.
  QStringList marks() {
    QStringList what;
    const QString log = f.w().comm().CaptureFileName();
    for (const QByteArray& line : fileBytes(CallMarks::pathFor(log)).split('\n'))
      if (!line.isEmpty()) what << QString::fromUtf8(line.split('\t').value(2));
    return what;
  }

  NetFixture f;
  LoginHost host;
  ActivityBar* progress = nullptr;
  QPushButton* call = nullptr;
  QPushButton* dismiss = nullptr;
};

}  // namespace

// A directory entry's line that goes by itself is called again, at once
// when the user says so or by itself, and its recorded login runs again;
// what the user ended, or a login that failed, is never called again.
class TestReconnect : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Automatic: a countdown with 中止, a BUSY counted as a try, the login run again.
  void callsAgainByItself() {
    Rig r("@reconnect=auto\n");
    r.host.refuseCalls();
    r.drop();
    VTRY_VERIFY(r.shown().contains(u"2 秒後にかけ直します（1/10 回目）"_s));
    QVERIFY(!r.dismiss->isHidden() && r.dismiss->text() == u"中止"_s && r.call->isHidden());
    VTRY_VERIFY(r.shown().contains(u"「Test host」はお話し中でした。5 秒後にかけ直します（2/10 回目）"_s));
    r.host.takeCalls();
    VTRY_VERIFY(r.host.inside);
    QCOMPARE(r.host.calls, 2);
    QVERIFY(r.dismiss->isHidden());
    QCOMPARE(r.f.dialogs.count(), 0);
    QCOMPARE(r.marks(),
             (QStringList{u"call"_s, u"connect"_s, u"drop"_s, u"call"_s, u"call"_s, u"connect"_s}));

    // A later loss starts from the first wait again.
    r.drop();
    VTRY_VERIFY(r.shown().contains(u"（1/10 回目）"_s));
    VTRY_VERIFY(r.host.inside);
    QCOMPARE(r.host.calls, 3);
  }

  // Asked: a question in the progress area, nothing dialled until the user says so.
  void asksFirst() {
    Rig r("");
    r.drop();
    VTRY_VERIFY(r.shown() == u"「Test host」との回線が切れました。かけ直しますか？"_s);
    QVERIFY(!r.call->isHidden() && r.dismiss->text() == u"閉じる"_s);
    r.f.clock.runFor(600'000);
    QCOMPARE(r.host.calls, 1);
    QCOMPARE(r.f.dialogs.count(), 0);
    r.call->click();
    VTRY_VERIFY(r.host.inside);
    QCOMPARE(r.host.calls, 2);
    QVERIFY(r.call->isHidden() && r.dismiss->isHidden());
  }

  void neverCalledAgain_data() {
    QTest::addColumn<QByteArray>("more");
    QTest::addColumn<QString>("how");
    QTest::newRow("the entry says not to") << "@reconnect=off\n"_ba << u"drop"_s;
    QTest::newRow("the user hangs up") << "@reconnect=auto\n"_ba << u"hang up"_s;
    QTest::newRow("中止 in the countdown") << "@reconnect=auto\n"_ba << u"stop"_s;
    QTest::newRow("閉じる on the question") << ""_ba << u"stop"_s;
    QTest::newRow("a call the user makes meanwhile") << "@reconnect=auto\n"_ba << u"typed dial"_s;
    QTest::newRow("the login failed at a step") << "@reconnect=auto\n"_ba << u"login fails"_s;
  }
  void neverCalledAgain() {
    QFETCH(QByteArray, more);
    QFETCH(QString, how);
    Rig r(more);
    if (how == u"hang up"_s) {
      r.f.dialogs.answerNext(Dialogs::Answer::Ok);
      r.f.w().runCommand(u"M_close"_s);
      VTRY_VERIFY(!r.f.w().comm().CarrierDetect());
    } else if (how == u"login fails"_s) {
      r.host.dropAtPassword = true;
      r.drop();
      VTRY_VERIFY(r.host.calls == 2);
      VTRY_VERIFY(!r.f.w().comm().CarrierDetect());
      VTRY_VERIFY(r.f.dialogs.count() == 1);
      QVERIFY2(r.f.dialogs.records().first().text.startsWith(u"ログイン 2/3 で止まりました"_s),
               qPrintable(r.f.dialogs.records().first().text));
    } else {
      r.drop();
    }
    if (how == u"stop"_s) {
      VTRY_VERIFY(!r.dismiss->isHidden());
      r.dismiss->click();
    } else if (how == u"typed dial"_s) {
      VTRY_VERIFY(!r.dismiss->isHidden());
      r.host.refuseCalls();
      QTest::keyClicks(r.f.w().comm().view(), u"ATDT127.0.0.1:1,raw\r"_s);
    }
    const int calls = r.host.calls;
    r.f.clock.runFor(600'000);
    QCOMPARE(r.host.calls, calls);
    QVERIFY(r.dismiss->isHidden() && r.call->isHidden());
  }

  // Every try made and none connected: the status panel says so, and no more come.
  void givesUpAfterTheLastTry() {
    Rig r("@reconnect=auto\n");
    r.host.refuseCalls();
    r.drop();
    VTRY_VERIFY_WITH_TIMEOUT(r.f.panel(1).contains(u"10 回かけ直しましたが"_s), 900'000);
    QVERIFY(r.dismiss->isHidden());
    r.host.takeCalls();
    r.f.clock.runFor(600'000);
    QCOMPARE(r.host.calls, 1);
  }
};

QUORRIN_TEST(TestReconnect);
#include "tst_reconnect.moc"
