/*
 * Runs login steps offline against recorded calls and checks what each step would have done.
 * tryLogin() finds the call to an entry's host in a log directory and gives back a Trial;
 * LoginTrial, the part that works on the bytes, is also fed directly here, with feed() for the
 * text and end() for how the call ended. lines() turns the results into readable text, so the
 * tables can compare a whole login at once. Log fixtures are written into temporary directories.
 */
#include "common/log_fixture.h"
#include "common/test_registry.h"
#include "connection/login_failure_text.h"
#include "login/login_trial.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The failure text comes before the limit here, the other way round from LoginStep, so the
// arguments change places in the body.
LoginStep step(const QString& waitFor, const QString& send, const QString& secretKey = {},
               const QString& failure = {}, int limitMs = LoginStep::kDefaultLimitMs) {
  return LoginStep{waitFor, send, secretKey, limitMs, failure};
}

// What the trial did, a line a step, as the live login's own words say it where it stopped.
QStringList lines(const QList<TrialStep>& steps, bool loggedIn) {
  QStringList out;
  for (const TrialStep& s : steps) {
    // A secret is told without its value, so expected lines and test output never show one.
    const QString sent = s.secret ? u"a secret"_s : u"sent "_s + s.sent;
    switch (s.outcome) {
      case TrialStep::Outcome::NotReached:
        out << u"not reached"_s;
        break;
      case TrialStep::Outcome::Matched:
        // Both values go into one arg() call, so a "%2" inside the found text would not be
        // replaced in its turn.
        out << u"matched %1, %2"_s.arg(s.found, sent);
        break;
      case TrialStep::Outcome::SentAtOnce:
        out << u"at once, "_s + sent;
        break;
      case TrialStep::Outcome::Waits:
        // The failure is set for the two outcomes that stopped the login, so it is read in these
        // cases alone.
        out << u"waits: "_s + loginFailureText(*s.failure);
        break;
      case TrialStep::Outcome::Fails:
        out << u"fails: "_s + loginFailureText(*s.failure);
        break;
    }
  }
  if (loggedIn) out << u"logged in"_s;
  return out;
}

const QList<LoginStep> kHostLogin{step(u"login:"_s, u"guest"_s), step(u"Password:"_s, {}, u"pb-2"_s),
                                  step(u"Select [1-2]:"_s, u"1"_s)};

// Leaving out the refusals is not the same as an empty list: without them the trial still knows
// the usual refusal texts, while an empty list turns them off.
DirectoryEntry hostEntry(QList<LoginStep> steps, std::optional<QStringList> refusals = std::nullopt) {
  DirectoryEntry entry;
  entry.target = *parseHostPort(u"127.0.0.1:4321"_s);
  entry.target.telnet = NetTarget::Telnet::Off;
  entry.steps = std::move(steps);
  entry.refusals = std::move(refusals);
  return entry;
}

}  // namespace

Q_DECLARE_METATYPE(DirectoryEntry)

// A login's steps run offline against a call the log recorded.
class TestLoginTrial : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The steps against the last call to the entry's host in a log of the fixtures.
  void againstLogs_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<DirectoryEntry>("entry");
    QTest::addColumn<QStringList>("done");
    const QString matchedName = u"matched login:, sent guest"_s;
    const QString matchedSecret = u"matched Password:, a secret"_s;
    // The entry sets no refusals, yet "Login incorrect" ends the login.
    QTest::newRow("the host refuses the secret")
        << u"day"_s << hostEntry(kHostLogin)
        << QStringList{matchedName, matchedSecret,
                       u"fails: ログイン 3/3 で止まりました: 「Select [1-2]:」を待つうちに、"
                       u"ホストがログインを断る「Login incorrect」が来ました"_s};
    // "incorrect" begins six characters later than "Login incorrect" in the host's text, and still
    // the step's own text has to win.
    QList<LoginStep> ownFailure = kHostLogin;
    ownFailure[2].failureText = u"incorrect"_s;
    QTest::newRow("the step's own failure text first")
        << u"day"_s << hostEntry(ownFailure)
        << QStringList{
               matchedName, matchedSecret,
               u"fails: ログイン 3/3 で止まりました: 「Select [1-2]:」を待つうちに「incorrect」が来ました"_s};
    // With nothing to recognise the refusal by, the step is told as waiting for its text, not as a
    // lost carrier.
    QTest::newRow("no refusal texts: the call is hung up, the step would wait")
        << u"day"_s << hostEntry(kHostLogin, QStringList{})
        << QStringList{
               matchedName, matchedSecret,
               u"waits: ログイン 3/3 で止まりました: 「Select [1-2]:」が 30 秒のうちに来ませんでした"_s};
    QList<LoginStep> toMenu = kHostLogin;
    toMenu[2] = step(u"Main menu"_s, u"1"_s, {}, {}, 45'000);
    QTest::newRow("the log ends with the call up, the host's words coloured")
        << u"still_up"_s << hostEntry(toMenu)
        << QStringList{matchedName, matchedSecret, u"matched Main menu, sent 1"_s, u"logged in"_s};
    // The log ends long before 45 seconds can be counted, so the message takes its number from the
    // step's limit.
    QTest::newRow("the step's limit is the one it waits")
        << u"still_up"_s
        << hostEntry({kHostLogin[0], kHostLogin[1], step(u"Select"_s, u"1"_s, {}, {}, 45'000)})
        << QStringList{matchedName, matchedSecret,
                       u"waits: ログイン 3/3 で止まりました: 「Select」が 45 秒のうちに来ませんでした"_s};
    // Steps after the one that stopped are still listed, as not reached, so the result has one
    // entry per step.
    QTest::newRow("the host hangs up at the password")
        << u"dropped"_s << hostEntry(kHostLogin)
        << QStringList{matchedName,
                       u"fails: ログイン 2/3 で止まりました: 「Password:」を待つうちに回線が切れました"_s,
                       u"not reached"_s};
    QTest::newRow("a step that waits for nothing")
        << u"still_up"_s << hostEntry({step({}, {}), kHostLogin[0]})
        << QStringList{u"at once, sent "_s, matchedName, u"logged in"_s};

    DirectoryEntry service;
    service.number = u"0120-00-0003"_s;
    service.target = *parseHostPort(u"127.0.0.1:2323"_s);
    // The last step has nothing to send and is there to see the greeting, which gives "sent " with
    // nothing after it.
    service.steps = {step(u"HOST NAME:"_s, u"NIFTY"_s), step(u"サービスコード"_s, u"SVC"_s),
                     step(u"利用者ＩＤ"_s, u"ABC01234"_s), step(u"パスワード"_s, {}, u"pb-9"_s),
                     step(u"ようこそ"_s, {})};
    QTest::newRow("the service in code page 932, by its number")
        << u"service_cp932"_s << service
        << QStringList{u"matched HOST NAME:, sent NIFTY"_s,    u"matched サービスコード, sent SVC"_s,
                       u"matched 利用者ＩＤ, sent ABC01234"_s, u"matched パスワード, a secret"_s,
                       u"matched ようこそ, sent "_s,           u"logged in"_s};
    // The same entry and log with the encoding changed. "HOST NAME:" is plain ASCII and reads the
    // same either way, so the trial gets through step 1 and stops at the first Japanese prompt.
    DirectoryEntry misread = service;
    misread.target.encoding = TextEncoding::Utf8;
    QTest::newRow("the same read in another encoding")
        << u"service_cp932"_s << misread
        << QStringList{
               u"matched HOST NAME:, sent NIFTY"_s,
               u"waits: ログイン 2/5 で止まりました: 「サービスコード」が 30 秒のうちに来ませんでした"_s,
               u"not reached"_s, u"not reached"_s, u"not reached"_s};
    DirectoryEntry unix;
    // Here the encoding is part of the target's text, where the entry above has it set as a
    // member.
    unix.target = *parseBookTarget(u"unix.example:23,euc-jp"_s);
    unix.steps = {step(u"ログイン名:"_s, u"guest"_s), step(u"パスワード:"_s, {}, u"pb-3"_s),
                  step(u"%"_s, {})};
    QTest::newRow("a host in EUC-JP")
        << u"euc_jp"_s << unix
        << QStringList{u"matched ログイン名:, sent guest"_s, u"matched パスワード:, a secret"_s,
                       u"matched %, sent "_s, u"logged in"_s};
  }
  void againstLogs() {
    QFETCH(QString, log);
    QFETCH(DirectoryEntry, entry);
    QFETCH(QStringList, done);
    QTemporaryDir dir;
    QVERIFY(writeLog(dir.filePath(u"F250612.log"_s), logFixture(log)));
    const Trial trial = tryLogin(dir.path(), entry);
    // The file and the problem are checked before the steps, so a call that was not found shows as
    // that and not as a wrong list of lines.
    QCOMPARE(trial.found.file, dir.filePath(u"F250612.log"_s));
    QCOMPARE(trial.problem, QString());
    QCOMPARE(lines(trial.steps, trial.loggedIn), done);
  }

  // Where a step matched, in its context, also across the pieces after it;
  // where the login would wait, what the host showed last.
  void contexts() {
    QTemporaryDir dir;
    QVERIFY(writeLog(dir.filePath(u"F250612.log"_s), logFixture(u"day"_s)));
    // The empty refusal list lets the last step run to the end of the log, so its context shows
    // the call's last words.
    const Trial trial = tryLogin(dir.path(), hostEntry(kHostLogin, QStringList{}));
    QCOMPARE(trial.steps.size(), 3);
    const TrialStep& name = trial.steps[0];
    QVERIFY2(name.before.endsWith(u"caller 2. It is 12:02.\r\n"_s), qPrintable(name.before));
    // All the call had shown: it begins at the modem's CONNECT.
    QVERIFY2(name.before.startsWith(u"CONNECT 57600\r\n"_s), qPrintable(name.before));
    QCOMPARE(name.found, u"login:"_s);
    // The text after a match runs on through what later steps matched, so contexts of neighbouring
    // steps overlap.
    QVERIFY2(name.after.startsWith(u" guest\r\nPassword: \r\nLogin incorrect"_s), qPrintable(name.after));
    const TrialStep& menu = trial.steps[2];
    // Nothing was found for the step that would wait, so its context is all in the text before.
    QCOMPARE(menu.found, QString());
    QVERIFY2(menu.before.endsWith(u"Login incorrect\r\nlogin: \r\nOK\r\n"_s), qPrintable(menu.before));

    const Trial refused = tryLogin(dir.path(), hostEntry(kHostLogin));
    // For a step that was refused, the found text is the refusal, not what the step waited for.
    QCOMPARE(refused.steps[2].found, u"Login incorrect"_s);
    QVERIFY(refused.steps[2].before.endsWith(u"Password: \r\n"_s));
    QVERIFY(refused.steps[2].after.startsWith(u"\r\nlogin: "_s));
  }

  // The log holds no times: its bytes come as at 57600 bit/s, without a
  // pause. A banner that takes longer than the limit is still coming, so the
  // wait goes on; ten times the limit of it, and the wait ends all the same.
  void timeFromTheBytes_data() {
    QTest::addColumn<int>("bannerLines");  // of 64 bytes each
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<bool>("carrierLost");  // at the end of the text
    // 1 s of the line is 5760 bytes, 90 lines.
    QTest::newRow("a banner longer than the limit") << 300 << "login: "_ba << true << false;
    QTest::newRow("ten times the limit of banner") << 1000 << "login: "_ba << false << false;
    // The prompt starts at byte 4093 of this feed, so a cut at 4096 falls between "log" and "in:".
    QTest::newRow("a prompt across the end of a piece")
        << 0 << QByteArray(4093, 'x') + "login: " << true << false;
    QTest::newRow("no prompt, the call stays up") << 10 << QByteArray() << false << false;
    QTest::newRow("no prompt, the carrier goes") << 10 << QByteArray() << false << true;
  }
  void timeFromTheBytes() {
    QFETCH(int, bannerLines);
    QFETCH(QByteArray, prompt);
    QFETCH(bool, matched);
    QFETCH(bool, carrierLost);
    LoginTrial trial({step(u"login:"_s, u"guest"_s, {}, {}, 1'000)}, {}, TextEncoding::Cp932);
    trial.feed("CONNECT 57600\r\n");
    // 62 characters and the line end make the 64 bytes that the table counts with.
    const QByteArray line = QByteArray(62, '=') + "\r\n";
    for (int i = 0; i < bannerLines; ++i) trial.feed(line);
    trial.feed(prompt);
    // Without a match, this is where the trial learns whether the carrier went or the call was
    // still up, which decides between Fails and Waits.
    trial.end(carrierLost);
    QVERIFY(trial.over());
    QCOMPARE(trial.loggedIn(), matched);
    const TrialStep& result = trial.steps().first();
    QCOMPARE(result.outcome, matched ? TrialStep::Outcome::Matched
                                     : (carrierLost ? TrialStep::Outcome::Fails : TrialStep::Outcome::Waits));
    // A matched step has no failure to look into.
    if (!matched)
      QCOMPARE(result.failure->code,
               carrierLost ? LoginFailure::Code::CarrierLost : LoginFailure::Code::TimedOut);
  }

  // More of the call changes nothing once the login has ended, and once what
  // follows the last step's text is in, the rest of the call is not wanted.
  void endsWithTheLogin() {
    LoginTrial trial({step(u"login:"_s, u"guest"_s)}, usualRefusalTexts(), TextEncoding::Cp932);
    trial.feed("CONNECT 57600\r\nlogin: guest\r\n");
    QVERIFY(trial.over());
    // The login is over with its last match, but just 8 characters of the text after it are in, so
    // the trial still wants more.
    QVERIFY(!trial.done());
    // The refusal text comes after the last step has matched, so it is kept as context and does
    // not undo the login.
    trial.feed("Login incorrect\r\n" + QByteArray(100, '.') + "\r\n");
    QVERIFY(trial.done());
    trial.feed("more\r\n");
    trial.end(true);
    QCOMPARE(lines(trial.steps(), trial.loggedIn()),
             (QStringList{u"matched login:, sent guest"_s, u"logged in"_s}));
    // The context stops at 80 characters: 8 of " guest" with its line end, 17 of the refusal line
    // and 55 of the 100 dots.
    QCOMPARE(trial.steps().first().after, (u" guest\r\nLogin incorrect\r\n"_s + QString(100, u'.')).left(80));

    QTemporaryDir dir;
    QVERIFY(writeLog(dir.filePath(u"F250612.log"_s), logFixture(u"day"_s)));
    // An entry without steps counts as logged in once its call is found.
    const Trial none = tryLogin(dir.path(), hostEntry({}));
    QVERIFY(none.loggedIn);
    QVERIFY(none.steps.isEmpty());
    // This directory was not created, so no call is found; the empty step list looks the same as
    // above, and the file and loggedIn tell the two apart.
    const Trial nowhere = tryLogin(dir.filePath(u"LOG"_s), hostEntry(kHostLogin));
    QVERIFY(nowhere.found.file.isEmpty());
    QVERIFY(nowhere.steps.isEmpty());
    QVERIFY(!nowhere.loggedIn);
  }
};

QUORRIN_TEST(TestLoginTrial);
#include "tst_login_trial.moc"
