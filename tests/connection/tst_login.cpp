/*
 * Runs the whole dial and login through the main window against a simulated modem and host, and
 * checks the bytes sent, the panel texts, the waits, the dialogs and the state left behind.
 * Settings choose the scenario: the access point selects the dialogue, the numbers 996 to 999 make
 * the dial fail in different ways, and account ABC01235 has unread mail where ABC01234 has none.
 * dialCommand returns only when the attempt is over, so results are checked right after it.
 * Anything that must happen during the attempt, and each dialog's answer, has to be set up
 * beforehand.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "connection/line_session.h"
#include "connection/wait_for.h"
#include "shell/elided_widgets.h"
#include "shell/mainx.h"
#include "shell/status_panels.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLogin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void loginOnEveryAccessPoint_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("sent");
    // Stops before the last digit of the number, which each row adds: "2\r" completes
    // ATTD0120-00-0002.
    const QByteArray modem = "ATE1V1\rATTD0120-00-000";
    const QByteArray login = "SVC\rABC01234\rPASS\r";
    // The setting's key is spelled LOAD although the row names say ROAD, and the key is what
    // selects the access point. This one also needs "@P" before the host can be called.
    QTest::newRow("FENICS-ROAD2") << QStringLiteral("FENICS-LOAD2") << modem + "2\r@P\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD3") << QStringLiteral("FENICS-LOAD3") << modem + "3\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD4") << QStringLiteral("FENICS-LOAD4") << modem + "4\rC NIF\r" + login;
    QTest::newRow("FENICS-ROAD5") << QStringLiteral("FENICS-LOAD5") << modem + "5\rC NIF\r" + login;
    // This access point takes NIFTY and an empty line in place of "C NIF", then the same login as
    // the others.
    QTest::newRow("NIFTY-ROAD7") << QStringLiteral("FENICS-LOAD7") << modem + "7\rNIFTY\r\r" + login;
  }
  void loginOnEveryAccessPoint() {
    QFETCH(QString, key);
    QFETCH(QByteArray, sent);
    MainxFixture f([&key](Settings& s) { s.AccessPoint = key; });
    f.w().dialCommand();
    // The whole traffic is compared, so an extra or repeated command fails as well as a missing
    // one.
    QCOMPARE(f.written, sent);
    QVERIFY(f.dialogs.records().isEmpty());
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("YES"));
    QCOMPARE(f.panel(1), QStringLiteral("ニフティーに接続しました"));
    QCOMPARE(f.panel(3), QStringLiteral("CD"));
    QVERIFY(f.w().comm().ReceiveNotify());
    QVERIFY(f.w().findChild<ClockTimer*>(QStringLiteral("Timer2"))->isActive());
    QVERIFY(f.w().findChild<QAction*>(QStringLiteral("M_close"))->isEnabled());
    QVERIFY(f.modalWindows.isEmpty());
    const QFileInfo log(f.w().comm().CaptureFileName());
    // The name comes from the virtual clock's date: 5 March 1996 would give F960305.log.
    QCOMPARE(log.fileName(), QStringLiteral("F%1.log").arg(f.clock.now().toString(QStringLiteral("yyMMdd"))));
    QCOMPARE(log.absolutePath(), QFileInfo(f.w().home().logFolder()).absoluteFilePath());
    // The login itself is already in the log, so the capture must have started before the host was
    // through.
    QVERIFY(log.size() > 0);
  }

  // Every wait of the login with its limit and the status text shown while it runs.
  void panelTextsAndWaits_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("steps");  // "expected|seconds|panel 1"
    const QStringList modem{u"OK|5|ｺﾏﾝﾄﾞ送信中.."_s};
    // Each panel text names what was sent just before the wait: the text about SVC is showing
    // while the program waits for the ">" that follows it.
    const QStringList login{u">|8|C NIFを送信"_s,
                            u">|4|SVCを送信"_s,
                            u">|4|IDを送信"_s,
                            u"う|4|ﾊﾟｽﾜｰﾄﾞを送信"_s,
                            u"＞|7|User-ID & Password OK"_s,
                            u"＞|3|Enjoy NIFTY SERVE"_s};
    // For road '3' this gives "CONNECT|60|ダイヤル中  (FENICS-LOAD3/0120-00-0003)".
    auto dial = [](const QString& key, char road) {
      return u"CONNECT|60|ダイヤル中  (%1/0120-00-000%2)"_s.arg(key).arg(QLatin1Char(road));
    };
    // These three wait for a "*" after CONNECT, with the dialling text still in the panel.
    // FENICS-ROAD5 goes straight on to the ">".
    for (char road : {'2', '3', '4'}) {
      const QString key = u"FENICS-LOAD"_s + QLatin1Char(road);
      QTest::addRow("FENICS-ROAD%c", road)
          << key
          << modem +
                 QStringList{dial(key, road),
                             u"*|8|ダイヤル中  (%1/0120-00-000%2)"_s.arg(key).arg(QLatin1Char(road))} +
                 login;
    }
    QTest::newRow("FENICS-ROAD5") << u"FENICS-LOAD5"_s
                                  << modem + QStringList{dial(u"FENICS-LOAD5"_s, '5')} + login;
    QStringList road7 = login;
    // Only the first login text differs, because a bare Enter is sent here where the others send
    // "C NIF".
    road7.first() = u">|8|Enterを送信"_s;
    QTest::newRow("NIFTY-ROAD7") << u"FENICS-LOAD7"_s
                                 << modem +
                                        QStringList{dial(u"FENICS-LOAD7"_s, '7'),
                                                    u":|8|ダイヤル中  (FENICS-LOAD7/0120-00-0007)"_s,
                                                    u":|8|NIFTYを送信"_s} +
                                        road7;
  }
  void panelTextsAndWaits() {
    QFETCH(QString, key);
    QFETCH(QStringList, steps);
    // An account with unread mail, so the mail's wait shows the last login text.
    MainxFixture f([&key](Settings& s) {
      s.AccessPoint = key;
      s.UserId = u"ABC01235"_s;
      s.AutoMail = u"M_Yes"_s;
    });
    QStringList seen;
    QList<qint64> started, ended;
    // The signals must be connected before the dial, or the first waits would be missed.
    auto* wait = f.w().findChild<LineWait*>();
    QVERIFY(wait);
    QObject::connect(wait, &LineWait::waitStarted, wait, [&](const QString& expected, qint64 limitMs) {
      // Dividing by a floating-point number keeps part seconds: 5000 ms reads "5", while 2500 ms
      // would read "2.5" and not match a whole number. The panel is read as the wait starts,
      // before later steps change it.
      seen << u"%1|%2|%3"_s.arg(expected).arg(limitMs / 1000.0).arg(f.panel(1));
      started << f.clock.elapsedMs();
    });
    QObject::connect(wait, &LineWait::waitEnded, wait, [&] { ended << f.clock.elapsedMs(); });

    f.w().dialCommand();

    QCOMPARE(seen, steps);
    QCOMPARE(f.panel(1), u"ニフティーに接続しました"_s);
    // FENICS-ROAD2 is given three seconds after CONNECT before "@P".
    if (key == u"FENICS-LOAD2"_s) {
      // Wait 0 is for OK, 1 for CONNECT and 2 for the "*", so this is the time from CONNECT to the
      // start of the next wait. value() gives 0 for a missing entry, which fails the check and
      // does not read past the list.
      const qint64 gap = started.value(2) - ended.value(1);
      QVERIFY2(gap >= 3000, qPrintable(QString::number(gap)));
    }
  }

  // While the modem gets a minute to answer the dial, the area beside the
  // panels says what the program waits for and for how long.
  void dialWaitIsShown() {
    // 997 never answers, so the wait for CONNECT goes on long enough to be watched.
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = u"997"_s; });
    ActivityBar* area = f.w().statusPanels().transferProgress();
    QStringList shown;
    QString panelMeanwhile;
    // Declared after the variables its callback writes to, so the timer is gone before they are.
    ClockTimer look(f.clock);
    QObject::connect(&look, &ClockTimer::timeout, [&] {
      // A hidden area may still hold an old text, which the user does not see and which must not
      // count.
      if (area->isHidden()) return;
      if (!shown.contains(area->fullText())) shown << area->fullText();
      if (area->fullText().startsWith(u"「CONNECT」"_s)) panelMeanwhile = f.panel(1);
    });
    look.start(250);
    f.w().dialCommand();
    look.stop();
    const QRegularExpression text(u"^「CONNECT」を待っています  ([0-9]+) / 60 秒$"_s);
    // Stays at -1 when no text matches, so the check below fails for a wrong wording as well as
    // for a counter that stands still.
    int longest = -1;
    for (const QString& one : shown) {
      const QRegularExpressionMatch match = text.match(one);
      if (match.hasMatch()) longest = std::max(longest, match.captured(1).toInt());
    }
    // Asks for half of the minute only, so the test does not depend on catching the last second.
    // It also has to come before constFirst(), which needs a list that is not empty.
    QVERIFY2(longest >= 30, qPrintable(shown.join(u'\n')));
    // The short wait for OK comes before the dial, and it must not appear in this area.
    QVERIFY2(text.match(shown.constFirst()).hasMatch(), qPrintable(shown.constFirst()));
    QCOMPARE(panelMeanwhile, u"ダイヤル中  (FENICS-LOAD3/997)"_s);
    QVERIFY(area->isHidden());
  }

  void mailAndGoWindow_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("autoMail");
    QTest::addColumn<bool>("mailRead");
    QTest::addColumn<int>("goWindows");
    // The GO window is switched on in all three rows. Unread mail alone keeps it away, even when
    // the mail is left unread.
    QTest::newRow("unread mail read") << QStringLiteral("ABC01235") << QStringLiteral("M_Yes") << true << 0;
    QTest::newRow("unread mail left") << QStringLiteral("ABC01235") << QStringLiteral("M_No") << false << 0;
    QTest::newRow("no mail: GO window")
        << QStringLiteral("ABC01234") << QStringLiteral("M_Yes") << false << 1;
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
    QCOMPARE(f.w().flags().UnreadMail,
             account == QStringLiteral("ABC01235") ? QStringLiteral("Yes") : QStringLiteral("No"));
    // Reading the mail adds exactly MAIL and 1 after the password. Otherwise the password is the
    // last thing sent.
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
    // The number and dial type are good here, so only the rejected ModemInit can stop the dial.
    QTest::newRow("ERROR from a bad ModemInit") << QStringLiteral("S300=1") << QStringLiteral("0120-00-0003")
                                                << tone << QStringLiteral("ＥＲＲＯＲが返ってきました。");
    QTest::newRow("NO CARRIER") << QString() << QStringLiteral("998") << QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ")
                                << QStringLiteral("ＮＯ ＣＡＲＲＩＥＲが返ってきました。");
    QTest::newRow("NO DIAL TONE") << QString() << QStringLiteral("996") << tone
                                  << QStringLiteral("ＮＯ ＤＩＡＬ ＴＯＮＥが返ってきました。");
    // Silence and an unknown dial type bring no result code to name, so both end in the general
    // advice to check the settings.
    QTest::newRow("no answer") << QString() << QStringLiteral("997") << tone
                               << QStringLiteral("設定を確認して下さい。");
    QTest::newRow("unknown dial type") << QString() << QStringLiteral("0120-00-0003")
                                       << QStringLiteral("ﾀﾞｲﾔﾙ") << QStringLiteral("設定を確認して下さい。");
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
    // One box per failure: the attempt may not go on and report a second error.
    QCOMPARE(f.dialogs.count(), 1);
    const auto& box = f.dialogs.records().constFirst();
    QCOMPARE(box.title, QStringLiteral("ニフティーに接続できず"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, Dialogs::Icon::Critical);
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QVERIFY(f.offline());
    QCOMPARE(f.panel(1), QString());
    // Checked after success, failure, a refused redial, a hang-up and a goodbye alike: however the
    // call ends, receive notification must be on again.
    QVERIFY(f.w().comm().ReceiveNotify());
    // No part of the account's login may be sent over a connection that was not made.
    QVERIFY(!f.written.contains("SVC"));
  }

  void busyRedialsOnYes() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("999"); });
    f.dialogs.answerNext(Dialogs::Answer::Yes);
    // 999 is busy each time, so the redial asks again and this second answer ends it. Without it
    // the test would have no reply queued for that question.
    f.dialogs.answerNext(Dialogs::Answer::No);
    f.w().dialCommand();
    // A redial starts over from ATE1V1 and does not just repeat the number.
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
    QCOMPARE(f.dialogs.records().constFirst().text,
             QStringLiteral("ＩＤまたはパスワードが設定されていません"));
    // The account is checked before the modem is touched.
    QVERIFY(f.written.isEmpty());
    auto* account = f.w().findChild<QDialog*>(QStringLiteral("Set_Nifty"));
    // The dialog is open after dialCommand has returned, so it does not hold up the caller. The
    // test closes it itself.
    QVERIFY(account && account->isVisible());
    account->reject();
  }

  void hangUpWhileWaitingForConnect() {
    MainxFixture f([](Settings& s) { s.PhoneRoad3 = QStringLiteral("997"); });
    bool dtrDropped = false;
    ClockTimer watch(f.clock);
    // The line is down only for a while and is up again by the end, so the drop is remembered when
    // a look every 100 ms finds it.
    QObject::connect(&watch, &ClockTimer::timeout, [&] { dtrDropped = dtrDropped || !f.sim->dtr(); });
    watch.start(100);
    // 5000 ms falls within the minute's wait for CONNECT, so the action runs while dialCommand is
    // still waiting.
    f.clock.at(5000, [&f] {
      f.dialogs.answerNext(Dialogs::Answer::Ok);
      f.w().findChild<QAction*>(QStringLiteral("Toolbar1_3"))->trigger();
    });
    f.w().dialCommand();
    // Only the hang-up's own question appears. The interrupted login must not add its failure
    // message.
    QCOMPARE(f.dialogs.count(), 1);
    QCOMPARE(f.dialogs.records().constFirst().title, QStringLiteral("回線断"));
    QVERIFY(dtrDropped);
    // DTR has to be raised again, or the modem would stay hung up for the next dial.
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
    // Silenced only after the login, so the goodbye alone goes unanswered. The checks below are
    // the same for both rows, because a host that says nothing may not keep the program online.
    f.sim->setHostSilent(!hostAnswers);
    f.written.clear();
    f.w().findChild<QAction*>(QStringLiteral("m_bye"))->trigger();
    QCOMPARE(f.written, QByteArray("Bye\r"));
    QVERIFY(f.offline());
    QCOMPARE(f.w().flags().UnreadMail, QStringLiteral("No"));
    QVERIFY(!f.w().findChild<ClockTimer*>(QStringLiteral("Timer2"))->isActive());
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
    // A name worked out afresh would now carry the next day's date, so this tells a kept name from
    // a new one.
    f.clock.daysAhead = 1;
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    QCOMPARE(f.w().comm().CaptureFileName(), first);
  }
};

QUORRIN_TEST(TestLogin);
#include "tst_login.moc"
