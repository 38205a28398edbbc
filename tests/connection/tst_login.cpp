#include "common/test_registry.h"
#include "common/mainx_fixture.h"
#include "connection/line_session.h"
#include "shell/mainx.h"
#include "shell/status_panels.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>


class TestLogin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void loginOnEveryAccessPoint_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("sent");
    const QByteArray modem = "ATE1V1\rATTD0120-00-000";
    const QByteArray login = "SVC\rABC01234\rPASS\r";
    QTest::newRow("FENICS-ROAD2") << QStringLiteral("FENICS-LOAD2") << modem + "2\r@P\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD3") << QStringLiteral("FENICS-LOAD3") << modem + "3\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD4") << QStringLiteral("FENICS-LOAD4") << modem + "4\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD5") << QStringLiteral("FENICS-LOAD5") << modem + "5\rC NIF\r" + login;
    QTest::newRow("NIFTY-ROAD7") << QStringLiteral("FENICS-LOAD7") << modem + "7\rNIFTY\r\r" + login;
  }
  void loginOnEveryAccessPoint() {
    QFETCH(QString, key);
    QFETCH(QByteArray, sent);
    MainxFixture f([&key](Settings& s) { s.AccessPoint = key; });
    f.w().dialCommand();
    QCOMPARE(f.written, sent);
    QVERIFY(f.dialogs.records().isEmpty());
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("YES"));
    QCOMPARE(f.panel(1), QStringLiteral("ニフティーに接続しました"));
    QCOMPARE(f.panel(3), QStringLiteral("CD"));
    QVERIFY(f.w().comm().ReceiveNotify());
    QVERIFY(f.w().findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
    QVERIFY(f.w().findChild<QAction*>(QStringLiteral("M_close"))->isEnabled());
    QVERIFY(f.modalWindows.isEmpty());
    const QFileInfo log(f.w().comm().CaptureFileName());
    QCOMPARE(log.fileName(), QStringLiteral("F%1.log").arg(f.clock.now().toString(QStringLiteral("yyMMdd"))));
    QCOMPARE(log.absolutePath(), QFileInfo(f.w().home().logFolder()).absoluteFilePath());
    QVERIFY(log.size() > 0);
  }

  void mailAndGoWindow_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("autoMail");
    QTest::addColumn<bool>("mailRead");
    QTest::addColumn<int>("goWindows");
    QTest::newRow("unread mail read") << QStringLiteral("ABC01235") << QStringLiteral("M_Yes") << true << 0;
    QTest::newRow("unread mail left") << QStringLiteral("ABC01235") << QStringLiteral("M_No") << false << 0;
    QTest::newRow("no mail: GO window") << QStringLiteral("ABC01234") << QStringLiteral("M_Yes") << false << 1;
  }
  void mailAndGoWindow() {
    QFETCH(QString, account);
    QFETCH(QString, autoMail);
    QFETCH(bool, mailRead);
    QFETCH(int, goWindows);
    MainxFixture f([&](Settings& s) {
      s.UserId = account;
      s.AutoMail = autoMail;
      s.AutoGo = QStringLiteral("G_Yes");
    });
    f.w().dialCommand();
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("YES"));
    QCOMPARE(f.w().flags().UnreadMail, account == QStringLiteral("ABC01235") ? QStringLiteral("Yes") : QStringLiteral("No"));
    QCOMPARE(f.written.endsWith("PASS\rMAIL\r1\r"), mailRead);
    QCOMPARE(f.written.endsWith("PASS\r"), !mailRead);
    QCOMPARE(f.modalWindows.count(QStringLiteral("Gogo")), goWindows);
  }

  void failures_data() {
    QTest::addColumn<QString>("modemInit");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dialType");
    QTest::addColumn<QString>("message");
    const QString tone = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
    QTest::newRow("ERROR from a bad ModemInit")
        << QStringLiteral("S300=1") << QStringLiteral("0120-00-0003") << tone << QStringLiteral("ＥＲＲＯＲが返ってきました。");
    QTest::newRow("NO CARRIER") << QString() << QStringLiteral("998") << QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ")
                                << QStringLiteral("ＮＯ ＣＡＲＲＩＥＲが返ってきました。");
    QTest::newRow("NO DIAL TONE") << QString() << QStringLiteral("996") << tone
                                  << QStringLiteral("ＮＯ ＤＩＡＬ ＴＯＮＥが返ってきました。");
    QTest::newRow("no answer") << QString() << QStringLiteral("997") << tone << QStringLiteral("設定を確認して下さい。");
    QTest::newRow("unknown dial type") << QString() << QStringLiteral("0120-00-0003") << QStringLiteral("ﾀﾞｲﾔﾙ")
                                       << QStringLiteral("設定を確認して下さい。");
  }
  void failures() {
    QFETCH(QString, modemInit);
    QFETCH(QString, number);
    QFETCH(QString, dialType);
    QFETCH(QString, message);
    MainxFixture f([&](Settings& s) {
      s.ModemInit = modemInit;
      s.PhoneRoad3 = number;
      s.DialType = dialType;
    });
    f.w().dialCommand();
    QCOMPARE(f.dialogs.count(), 1);
    const auto& box = f.dialogs.records().constFirst();
    QCOMPARE(box.title, QStringLiteral("ニフティーに接続できず"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, Dialogs::Icon::Critical);
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QVERIFY(f.offline());
    QCOMPARE(f.panel(1), QString());
    QVERIFY(f.w().comm().ReceiveNotify());
    QVERIFY(!f.written.contains("SVC"));
  }

  void busyRedialsOnYes() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("999"); });
    f.dialogs.answerNext(Dialogs::Answer::Yes);
    f.dialogs.answerNext(Dialogs::Answer::No);
    f.w().dialCommand();
    QCOMPARE(f.written, QByteArray("ATE1V1\rATTD999\rATE1V1\rATTD999\r"));
    QCOMPARE(f.dialogs.count(), 2);
    for (const auto& box : f.dialogs.records()) {
      QCOMPARE(box.icon, Dialogs::Icon::Question);
      QCOMPARE(box.title, QStringLiteral("ニフティーに接続できず"));
      QCOMPARE(box.text, QStringLiteral("お話中です。\nリダイヤルしますか？"));
      QCOMPARE(box.buttons, Dialogs::Buttons::YesNo);
    }
    QCOMPARE(f.desktop.beeps, 2);
    QVERIFY(f.offline());
    QVERIFY(f.w().comm().ReceiveNotify());
  }

  void missingPasswordOpensTheAccountSettings() {
    MainxFixture f([](Settings& s) { s.Password.clear(); });
    f.w().dialCommand();
    QCOMPARE(f.dialogs.count(), 1);
    QCOMPARE(f.dialogs.records().constFirst().title, QStringLiteral("未設定エラー"));
    QCOMPARE(f.dialogs.records().constFirst().text, QStringLiteral("ＩＤまたはパスワードが設定されていません"));
    QVERIFY(f.written.isEmpty());
    auto* account = f.w().findChild<QDialog*>(QStringLiteral("Set_Nifty"));
    QVERIFY(account && account->isVisible());
    account->reject();
  }

  void hangUpWhileWaitingForConnect() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("997"); });
    bool dtrDropped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { dtrDropped = dtrDropped || !f.sim->dtr(); });
    watch.start(2);
    QTimer::singleShot(100, [&f] {
      f.dialogs.answerNext(Dialogs::Answer::Ok);
      f.w().findChild<QAction*>(QStringLiteral("Toolbar1_3"))->trigger();
    });
    f.w().dialCommand();
    QCOMPARE(f.dialogs.count(), 1);
    QCOMPARE(f.dialogs.records().constFirst().title, QStringLiteral("回線断"));
    QVERIFY(dtrDropped);
    QVERIFY(f.sim->dtr());
    QVERIFY(f.offline());
    QCOMPARE(f.w().flags().AbortFlag, QString());
    QVERIFY(f.w().comm().ReceiveNotify());
  }

  void bye_data() {
    QTest::addColumn<bool>("hostAnswers");
    QTest::newRow("host answers") << true;
    QTest::newRow("host silent") << false;
  }
  void bye() {
    QFETCH(bool, hostAnswers);
    MainxFixture f;
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    f.sim->setHostSilent(!hostAnswers);
    f.written.clear();
    f.w().findChild<QAction*>(QStringLiteral("m_bye"))->trigger();
    QCOMPARE(f.written, QByteArray("Bye\r"));
    QVERIFY(f.offline());
    QCOMPARE(f.w().flags().UnreadMail, QStringLiteral("No"));
    QVERIFY(!f.w().findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
    QCOMPARE(f.w().findChild<QLabel*>(QStringLiteral("Cunter"))->text(), QString());
    QCOMPARE(f.panel(1), QString());
    QVERIFY(!f.w().comm().CarrierDetect());
    QCOMPARE(f.panel(3), QString());
    QVERIFY(f.w().comm().ReceiveNotify());
  }

  void secondConnectionKeepsTheFirstLog() {
    MainxFixture f;
    f.w().dialCommand();
    const QString first = f.w().comm().CaptureFileName();
    QVERIFY(!first.isEmpty());
    f.w().findChild<QAction*>(QStringLiteral("M_NifBye"))->trigger();
    QVERIFY(f.offline());
    f.clock.daysAhead = 1;
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    QCOMPARE(f.w().comm().CaptureFileName(), first);
  }
};

QUORRIN_TEST(TestLogin);
#include "tst_login.moc"
