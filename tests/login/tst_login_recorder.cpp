/*
 * Checks how a LoginRecorder turns the lines a user sends during a call into steps that can be
 * replayed. Each lineSent() hands over what the screen showed, the line sent, whether it was
 * echoed and the time; steps() then tells what to wait for and what to send, and secrets() holds
 * the values kept out of the steps. A table runs one prompt per row, and a second test records the
 * same login twice to show which parts ignore changing numbers and which follow the timing.
 */
#include "common/test_registry.h"
#include "login/login_recorder.h"

#include <QTest>

class TestLoginRecorder : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One line sent after what the screen showed: what the step waits for, and
  // whether the line went to the secret store.
  void steps_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<QString>("waitFor");
    QTest::addColumn<bool>("secret");
    // The echo of the sent line is cut from the end and the lines above are dropped, so "login:
    // guest" leaves "login:".
    QTest::newRow("echoed login") << QStringLiteral("Welcome\r\nlogin: guest") << QStringLiteral("guest")
                                  << true << QStringLiteral("login:") << false;
    QTest::newRow("password without echo")
        << QStringLiteral("login: guest\r\nPassword: ") << QStringLiteral("hunter2") << false
        << QStringLiteral("Password:") << true;
    // The missing echo is reason enough for a secret, as nothing in this prompt names a password.
    QTest::newRow("no echo, no password word") << QStringLiteral("Enter code: ") << QStringLiteral("1234")
                                               << false << QStringLiteral("Enter code:") << true;
    // Seven stars stand for the seven characters of hunter2, so comparing the echo with the sent
    // text finds nothing, yet the stars must stay out of waitFor.
    QTest::newRow("password echoed as stars")
        << QStringLiteral("Password: *******") << QStringLiteral("hunter2") << true
        << QStringLiteral("Password:") << true;
    QTest::newRow("password echoed in full width")
        << QStringLiteral("ＰＡＳＳＷＯＲＤ：hunter2") << QStringLiteral("hunter2") << true
        << QStringLiteral("ＰＡＳＳＷＯＲＤ：") << true;
    // The 17 characters of "Enter PassPhrase>" lose their first word, while the 15 of "RETURN to
    // go on" in the last row are kept.
    QTest::newRow("mixed case passphrase")
        << QStringLiteral("Enter PassPhrase> abc def") << QStringLiteral("abc def") << true
        << QStringLiteral("PassPhrase>") << true;
    QTest::newRow("Japanese password")
        << QStringLiteral("パスワードを入れてください：abc") << QStringLiteral("abc") << true
        << QStringLiteral("パスワードを入れてください：") << true;
    QTest::newRow("half-width katakana") << QStringLiteral("ﾊﾟｽﾜｰﾄﾞ? abc") << QStringLiteral("abc") << true
                                         << QStringLiteral("ﾊﾟｽﾜｰﾄﾞ?") << true;
    QTest::newRow("PIN") << QStringLiteral("Your PIN: 0000") << QStringLiteral("0000") << true
                         << QStringLiteral("Your PIN:") << true;
    // "Shipping" contains "pin": a plain substring search would make a secret of the 3.
    QTest::newRow("pin inside a word is no PIN") << QStringLiteral("Shipping menu> 3") << QStringLiteral("3")
                                                 << true << QStringLiteral("Shipping menu>") << false;
    // The clock differs on the next call, so a waitFor that held it would never match again.
    QTest::newRow("changing clock before the prompt")
        << QStringLiteral("[14:02:55] Command: m") << QStringLiteral("m") << true
        << QStringLiteral("Command:") << false;
    QTest::newRow("changing count before the prompt")
        << QStringLiteral("You are caller 12345. Your choice? 1") << QStringLiteral("1") << true
        << QStringLiteral("Your choice?") << false;
    // Cutting after the last digit here would leave just "):", too little to know the prompt by.
    QTest::newRow("digits in the last word stay") << QStringLiteral("Choice (1-5): 2") << QStringLiteral("2")
                                                  << true << QStringLiteral("Choice (1-5):") << false;
    QTest::newRow("one long word is kept whole")
        << QStringLiteral("Please-enter-your-account-name: x") << QStringLiteral("x") << true
        << QStringLiteral("Please-enter-your-account-name:") << false;
    // With no spaces to cut at, the text is shortened after the "、", from 18 characters to 13.
    QTest::newRow("Japanese prompt after a greeting")
        << QStringLiteral("山田さん、こんにちは。ご用件の番号：1") << QStringLiteral("1") << true
        << QStringLiteral("こんにちは。ご用件の番号：") << false;
    // Blank lines after the prompt are passed over, and sending an empty line still makes a step.
    QTest::newRow("prompt followed by a new line")
        << QStringLiteral("Press RETURN to go on\r\n\r\n") << QString() << true
        << QStringLiteral("RETURN to go on") << false;
  }
  void steps() {
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    QFETCH(bool, echoed);
    QFETCH(QString, waitFor);
    QFETCH(bool, secret);
    LoginRecorder recorder(QStringLiteral("phonebook/bbs"), 0);
    // Puts the row's step second, so its secret key has to end in "-2": the number in the key
    // counts steps from 1.
    recorder.lineSent(QStringLiteral("banner\r\nfirst: a"), QStringLiteral("a"), true, 1000);
    recorder.lineSent(shown, sent, echoed, 2000);
    QCOMPARE(recorder.steps().size(), 2);
    const LoginStep& step = recorder.steps()[1];
    QCOMPARE(step.waitFor, waitFor);
    QCOMPARE(step.isSecret(), secret);
    if (secret) {
      QCOMPARE(step.send, QString());
      QCOMPARE(step.secretKey, QStringLiteral("phonebook/bbs-2"));
      // The step carries the key alone; the value has to be looked up here under that key.
      QCOMPARE(recorder.secrets(), (QHash<QString, QString>{{step.secretKey, sent}}));
    } else {
      QCOMPARE(step.send, sent);
      QVERIFY(recorder.secrets().isEmpty());
    }
  }

  // The same login recorded on two calls whose greetings differ, and where the
  // user took longer on the second: the same steps, a longer limit for the slow prompt.
  void changingBanner() {
    QList<QList<LoginStep>> recorded;
    for (const int call : {1, 2}) {
      const QString banner =
          QStringLiteral("Welcome, caller #%1. It is %2:00.\r\n").arg(call * 4711).arg(call + 9);
      LoginRecorder recorder(QStringLiteral("k"), 0);
      recorder.lineSent(banner + QStringLiteral("login: guest"), QStringLiteral("guest"), true, 5'000);
      // On the second call this line comes 30'000 - 5'000 = 25'000 ms after the one before, and
      // its limit is expected to be twice that, 50'000. On the first call twice 5'000 would be
      // 10'000, but 30'000 is expected, so short waits don't bring the limit below that.
      recorder.lineSent(QStringLiteral("login: guest\r\nPassword: "), QStringLiteral("pw"), false,
                        call == 1 ? 10'000 : 30'000);
      recorder.lineSent(
          QStringLiteral("%1 new messages\r\nMain menu (%2 left) > r").arg(call * 3).arg(60 - call),
          QStringLiteral("r"), true, call == 1 ? 12'000 : 30'100);
      recorded.append(recorder.steps());
    }
    // The menu reads "(59 left)" on one call and "(58 left)" on the other, so its text starts
    // after the number.
    const QList<LoginStep> expected{{QStringLiteral("login:"), QStringLiteral("guest"), {}, 30'000, {}},
                                    {QStringLiteral("Password:"), {}, QStringLiteral("k-2"), 30'000, {}},
                                    {QStringLiteral("left) >"), QStringLiteral("r"), {}, 30'000, {}}};
    QCOMPARE(recorded[0], expected);
    QCOMPARE(recorded[1][0], expected[0]);
    QCOMPARE(recorded[1][1].limitMs, 50'000);
    QCOMPARE(recorded[1][2], expected[2]);
  }
};

QUORRIN_TEST(TestLoginRecorder);
#include "tst_login_recorder.moc"
