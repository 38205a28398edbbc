#include "common/login_host.h"
#include "common/memory_secret_store.h"
#include "common/net_call.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/trace_capture.h"
#include "common/virtual_clock.h"
#include "connection/comm_event_handler.h"
#include "connection/login_recording.h"
#include "connection/login_replay_run.h"
#include "core/emulation/screen_text.h"
#include "login/directory.h"
#include "netmodem/net_line.h"
#include "terminal/comm.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Dialogs::SecretRequest::Keep)

namespace {

QList<LoginStep> recordedLogin() {
  LoginStep name{QStringLiteral("login:"), QStringLiteral("guest"), {}, LoginStep::kDefaultLimitMs, {}};
  LoginStep password{
      QStringLiteral("Password:"), {}, QStringLiteral("test-host-2"), LoginStep::kDefaultLimitMs, {}};
  LoginStep menu{QStringLiteral("Select [1-2]:"), QStringLiteral("1"), {}, LoginStep::kDefaultLimitMs, {}};
  return {name, password, menu};
}

}  // namespace

// A login done by hand on one call, written down, and run by the program on the next.
class TestLoginRun : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A prompt that does not say what it asks for is known for a secret's by the echo being off.
  void recordThenReplay_data() {
    QTest::addColumn<QByteArray>("secretPrompt");
    QTest::newRow("asks for a password") << QByteArray("Password: ");
    QTest::newRow("echo off alone") << QByteArray("Key: ");
  }
  void recordThenReplay() {
    QFETCH(QByteArray, secretPrompt);
    VirtualClock clock;
    LoginHost host(clock);
    host.secretPrompt = secretPrompt;
    MemorySecretStore store;
    ScriptedDialogs dialogs;
    const TraceCapture trace;

    QList<LoginStep> steps;
    {
      NetCall t(clock);
      QVERIFY(t.dial(host.port()));
      LoginRecording recording(t.comm, QStringLiteral("test-host"));
      QVERIFY(t.clock.runUntil([&] { return t.cursorLine().contains(QStringLiteral("login:")); }, 10'000));
      QVERIFY(typeLine(t.comm, t.clock, host.heard, QStringLiteral("guest"), true));
      QVERIFY(t.clock.runUntil(
          [&] { return t.cursorLine().contains(QString::fromLatin1(secretPrompt.trimmed())); }, 10'000));
      QVERIFY(typeLine(t.comm, t.clock, host.heard, QString::fromLatin1(kPassword), false));
      QVERIFY(t.clock.runUntil([&] { return t.cursorLine().contains(QStringLiteral("Select")); }, 10'000));
      QVERIFY(typeLine(t.comm, t.clock, host.heard, QStringLiteral("1"), true));
      VTRY_VERIFY(host.inside);
      const LoginRecording::Recorded recorded = recording.finish(store);
      steps = recorded.steps;
      QVERIFY(recorded.notKept.isEmpty());
      // The typed bytes reached the host as they were.
      QCOMPARE(host.heard, "guest\r" + kPassword + "\r1\r");
    }
    QCOMPARE(steps.size(), 3);
    for (LoginStep& step : steps) step.limitMs = LoginStep::kDefaultLimitMs;
    QList<LoginStep> expected = recordedLogin();
    expected[1].waitFor = QString::fromLatin1(secretPrompt.trimmed());
    QCOMPARE(steps, expected);
    QCOMPARE(store.secrets().value(QStringLiteral("test-host-2")), QString::fromLatin1(kPassword));
    VTRY_VERIFY(host.callerGone());

    // The entry as phonebook.ini would hold it.
    DirectoryEntry entry;
    entry.name = QStringLiteral("test host");
    entry.target.host = QStringLiteral("127.0.0.1");
    entry.target.port = host.port();
    entry.steps = steps;
    Directory directory;
    QCOMPARE(directory.add(entry), QString());
    const QByteArray onDisk = directory.toBytes();
    QVERIFY(onDisk.contains("test-host-2"));
    QVERIFY(!onDisk.contains(kPassword));

    host.heard.clear();
    host.inside = false;
    NetCall t(clock);
    QVERIFY(t.dial(host.port()));
    QStringList progress;
    LoginReplayRun run({t.comm, store, dialogs, nullptr, [&](const QString& text) { progress << text; }},
                       steps, {}, entry.name);
    std::optional<bool> loggedIn;
    connect(&run, &LoginReplayRun::finished, this, [&](bool ok) { loggedIn = ok; });
    VTRY_VERIFY(loggedIn.has_value());
    QVERIFY(*loggedIn);
    VTRY_VERIFY(host.inside);
    QCOMPARE(host.heard, "guest\r" + kPassword + "\r1\r");
    QVERIFY(progress.contains(QStringLiteral("ログイン 2/3: 「%1」を待っています").arg(expected[1].waitFor)));
    QCOMPARE(progress.last(), QString());
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(!trace.lines.isEmpty());
    for (const QString& line : trace.lines)
      QVERIFY2(!line.contains(QString::fromLatin1(kPassword)), qPrintable(line));
  }

  // The recorded login against hosts that make it hard, and the ways it ends
  // short: each failure names its step, and the call stays up.
  void replay_data() {
    QTest::addColumn<int>("pieceMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("prompts");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<QString>("stored");       // the secret in the store; empty: none
    QTest::addColumn<QString>("typed");        // the user's answer when asked; empty: cancels
    QTest::addColumn<QString>("failureText");  // the last step's
    QTest::addColumn<QString>("message");      // empty: logged in
    QTest::addColumn<bool>("usualRefusals");   // the login watches the usual refusal texts
    const QString password = QString::fromLatin1(kPassword);
    QTest::newRow("each prompt in one write with the text before it")
        << 0 << 0 << true << false << password << QString() << QString() << QString() << false;
    QTest::newRow("prompts split across reads")
        << 300 << 0 << true << false << password << QString() << QString() << QString() << false;
    QTest::newRow("prompts close to the limit")
        << 0 << 28'000 << true << false << password << QString() << QString() << QString() << false;
    QTest::newRow("missing secret, asked once and kept")
        << 0 << 0 << true << false << QString() << password << QString() << QString() << false;
    QTest::newRow("missing secret, the user cancels")
        << 0 << 0 << true << false << QString() << QString() << QString() << QString() << false;
    QTest::newRow("wrong secret, at the limit")
        << 0 << 0 << true << false << QStringLiteral("wrong") << QString() << QString()
        << QStringLiteral("ログイン 3/3 で止まりました: 「Select [1-2]:」が 30 秒のうちに来ませんでした")
        << false;
    QTest::newRow("wrong secret, by the failure text")
        << 0 << 0 << true << false << QStringLiteral("wrong") << QString()
        << QStringLiteral("Login incorrect")
        << QStringLiteral(
               "ログイン 3/3 で止まりました: 「Select [1-2]:」を待つうちに「Login incorrect」が来ました")
        << false;
    QTest::newRow("wrong secret, by the host's usual refusal")
        << 0 << 0 << true << false << QStringLiteral("wrong") << QString() << QString()
        << QStringLiteral(
               "ログイン 3/3 で止まりました: 「Select [1-2]:」を待つうちに、"
               "ホストがログインを断る「Login incorrect」が来ました")
        << true;
    QTest::newRow("host never prompts")
        << 0 << 0 << false << false << password << QString() << QString()
        << QStringLiteral("ログイン 1/3 で止まりました: 「login:」が 30 秒のうちに来ませんでした") << false;
    QTest::newRow("carrier lost")
        << 0 << 0 << true << true << password << QString() << QString()
        << QStringLiteral("ログイン 2/3 で止まりました: 「Password:」を待つうちに回線が切れました") << false;
  }
  void replay() {
    QFETCH(int, pieceMs);
    QFETCH(int, delayMs);
    QFETCH(bool, prompts);
    QFETCH(bool, drops);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, failureText);
    QFETCH(QString, message);
    QFETCH(bool, usualRefusals);
    VirtualClock clock;
    LoginHost host(clock);
    host.pieceMs = pieceMs;
    host.delayMs = delayMs;
    host.prompts = prompts;
    host.dropAtPassword = drops;
    MemorySecretStore store;
    if (!stored.isEmpty()) store.write(QStringLiteral("test-host-2"), stored);
    ScriptedDialogs dialogs;
    if (!typed.isEmpty()) dialogs.typeNextSecret(Dialogs::SecretAnswer{typed, true});
    QList<LoginStep> steps = recordedLogin();
    steps.last().failureText = failureText;

    NetCall t(clock);
    QVERIFY(t.dial(host.port()));
    const qint64 start = clock.elapsedMs();
    LoginReplayRun run({t.comm, store, dialogs, nullptr, [](const QString&) {}}, steps,
                       usualRefusals ? usualRefusalTexts() : QStringList(), QStringLiteral("test host"));
    std::optional<bool> loggedIn;
    connect(&run, &LoginReplayRun::finished, this, [&](bool ok) { loggedIn = ok; });
    VTRY_VERIFY(loggedIn.has_value());
    const bool cancelled = stored.isEmpty() && typed.isEmpty();
    QCOMPARE(*loggedIn, message.isEmpty() && !cancelled);
    if (*loggedIn) VTRY_VERIFY(host.inside);
    QList<ScriptedDialogs::Record> boxes;
    QList<ScriptedDialogs::Record> asked;
    for (const ScriptedDialogs::Record& r : dialogs.records())
      (r.kind == ScriptedDialogs::Record::Kind::Secret ? asked : boxes) << r;
    QCOMPARE(asked.size(), stored.isEmpty() ? 1 : 0);
    if (stored.isEmpty()) {
      QVERIFY(asked.first().text.contains(QStringLiteral("Password:")));
      QCOMPARE(store.secrets().value(QStringLiteral("test-host-2")), typed);
    }
    QCOMPARE(boxes.size() ? boxes.first().text : QString(), message);
    QCOMPARE(boxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
      QCOMPARE(boxes.first().text, message);
      if (message.contains(QStringLiteral("30 秒"))) QVERIFY(clock.elapsedMs() - start >= 30'000);
      // A refusal ends the login as it comes, not at the step's limit.
      if (usualRefusals) QVERIFY(clock.elapsedMs() - start < LoginStep::kDefaultLimitMs);
    }
    // The user goes on by hand from where the login stopped.
    t.clock.runFor(1'000);
    QCOMPARE(t.comm.CarrierDetect(), !drops);
    QCOMPARE(host.callerGone(), drops);
    QCOMPARE(host.inside, *loggedIn);
  }

  // A secret asked for where it cannot be kept: the box says so when there is
  // no store, and a store that refuses it is told; the login goes on either way.
  void secretThatCannotBeKept_data() {
    QTest::addColumn<bool>("storeUp");
    QTest::addColumn<Dialogs::SecretRequest::Keep>("offered");
    QTest::addColumn<QString>("told");
    QTest::newRow("no secret store") << false << Dialogs::SecretRequest::Keep::NoStore << QString();
    QTest::newRow("the store refuses it")
        << true << Dialogs::SecretRequest::Keep::Offered
        << QStringLiteral("パスワードをデスクトップの鍵束に保存できませんでした。今回だけ使います。");
  }
  void secretThatCannotBeKept() {
    QFETCH(bool, storeUp);
    QFETCH(Dialogs::SecretRequest::Keep, offered);
    QFETCH(QString, told);
    VirtualClock clock;
    LoginHost host(clock);
    MemorySecretStore store(storeUp);
    store.setWritesFail(true);
    ScriptedDialogs dialogs;
    dialogs.typeNextSecret(Dialogs::SecretAnswer{QString::fromLatin1(kPassword), true});
    NetCall t(clock);
    QVERIFY(t.dial(host.port()));
    LoginReplayRun run({t.comm, store, dialogs, nullptr, [](const QString&) {}}, recordedLogin(), {},
                       QStringLiteral("test host"));
    std::optional<bool> loggedIn;
    connect(&run, &LoginReplayRun::finished, this, [&](bool ok) { loggedIn = ok; });
    VTRY_VERIFY(loggedIn.has_value());
    QVERIFY(*loggedIn);
    QVERIFY(!dialogs.records().isEmpty());
    QCOMPARE(dialogs.records().first().kind, ScriptedDialogs::Record::Kind::Secret);
    QCOMPARE(dialogs.records().first().keep, offered);
    QCOMPARE(dialogs.count(), told.isEmpty() ? 1 : 2);
    if (!told.isEmpty()) QCOMPARE(dialogs.records().last().text, told);
    QVERIFY(store.secrets().isEmpty());
  }
};

QUORRIN_TEST(TestLoginRun);
#include "tst_login_run.moc"
