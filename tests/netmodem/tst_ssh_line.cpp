#include "common/test_registry.h"
#include "core/clock.h"
#include "netmodem/call_transport.h"
#include "netmodem/hostile_ssh_host.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"
#include "sim/service_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <map>
#include <utility>

namespace {

// Real processes keep real time: limits generous for a loaded machine.
constexpr int kCallMs = 30'000;

// The user's side, scripted: the host key answer, a secret store, what the
// user would type; and what was asked.
struct Answers : SshQuestions {
  std::optional<HostKeyAnswer> keyAnswer;  // nothing: the test fails if asked
  std::map<QString, QString> store;
  std::optional<QString> typed;
  QList<HostKey> keysAsked;
  QList<Secret> secretsAsked;
  QStringList refusedKeys;
  int thinkMs = 0;  // how long the user looks at a host key before answering

  HostKeyAnswer hostKey(const HostKey& key) override {
    keysAsked << key;
    if (thinkMs > 0) QTest::qWait(thinkMs);
    return keyAnswer.value_or(HostKeyAnswer::Refuse);
  }
  std::optional<QString> secret(const Secret& secret) override {
    secretsAsked << secret;
    if (const auto found = store.find(secret.key); found != store.end()) return found->second;
    return typed;
  }
  void refused(const Secret& secret) override {
    refusedKeys << secret.key;
    store.erase(secret.key);
  }
};

// The network modem on the wall clock, its SSH folder `sshFolder` (an empty
// one of its own when none is given), with what it hands the terminal and the
// notices it gives kept.
struct Rig {
  SystemClock clock;
  QTemporaryDir dir;
  Answers answers;
  NetLine line;
  QByteArray got;
  bool reading = true;  // as the terminal does; off, the host's bytes wait for it
  QStringList notices;

  explicit Rig(const QString& sshFolder = {}, bool withQuestions = true)
      : line(clock, dir.filePath(QStringLiteral("phonebook.ini")), withQuestions ? &answers : nullptr) {
    line.setSshFolder(sshFolder.isEmpty() ? dir.filePath(QStringLiteral("ssh")) : sshFolder);
    QObject::connect(&line, &Line::readyRead, &line, [this] {
      if (reading) got += line.readAll();
    });
    QObject::connect(&line, &Line::notice, &line, [this](const QString& text) { notices << text; });
    LineParameters parameters;
    parameters.speed = 57600;
    line.open(parameters);
  }
  void dial(const QByteArray& address) { line.write("ATDT" + address + "\r"); }
  // Dials and waits for the modem's word on the call: true when it is CONNECT.
  bool call(const QByteArray& address) {
    dial(address);
    return QTest::qWaitFor([this] { return got.contains("CONNECT") || ended(); }, kCallMs) &&
           got.contains("CONNECT 57600");
  }
  bool ended() const { return got.contains("NO CARRIER") || got.contains("BUSY"); }
  bool book(const QByteArray& text) {
    QFile file(dir.filePath(QStringLiteral("phonebook.ini")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  }
  QString allNotices() const { return notices.join(u'\n'); }
};

// Debian's OpenSSH server of the test's own, and the network modem calling
// it from the server's client folder; the host's key is trusted this time
// unless the test says otherwise.
struct SshCall {
  SshdHost host;
  Rig rig;

  explicit SshCall(const SshdHost::Setup& setup, bool withQuestions = true)
      : host(setup), rig(host.clientFolder(), withQuestions) {
    rig.answers.keyAnswer = SshQuestions::HostKeyAnswer::ThisTime;
  }
  // Why the test cannot run here: no server, or, for a call that reaches
  // the shell, no pseudo-terminal the server may hand the session; empty when it can.
  QString unavailable(bool shell) const {
    if (!host.problem().isEmpty()) return host.problem();
    return shell ? host.terminalsProblem() : QString();
  }
  bool connect() { return rig.call(host.address()); }
  // What the modem said and the notices, for a failure's message.
  QByteArray said() const { return rig.got + "\n" + rig.allNotices().toUtf8(); }
};

// The far end of most tests: the terminal's size at the start and after each
// line typed, until "bye" ends the shell; lines typed are kept in a file.
QString sizeShell(const QString& folder) {
  return QStringLiteral(
             "/bin/sh -c 'stty size; while read x; do [ \"$x\" = bye ] && exit 0; "
             "echo \"$x\" >> %1/received; stty size; done'")
      .arg(folder);
}

// Processes held off the processor while it lives, as on a host that hangs.
class Stopped {
 public:
  explicit Stopped(QList<qint64> pids) : pids_(std::move(pids)) {
    for (const qint64 pid : pids_) ::kill(static_cast<pid_t>(pid), SIGSTOP);
  }
  ~Stopped() {
    for (const qint64 pid : pids_) ::kill(static_cast<pid_t>(pid), SIGCONT);
  }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

 private:
  QList<qint64> pids_;
};

bool knownHostsHas(const SshdHost& host) {
  QFile file(QDir(host.clientFolder()).filePath(QStringLiteral("known_hosts")));
  return file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty();
}

}  // namespace

// Skips the test where the server cannot run, or cannot give a call that reaches the shell its terminal.
#define SKIP_UNLESS_SSHD(call, shell)                                  \
  if (const QString why = (call).unavailable(shell); !why.isEmpty()) { \
    QSKIP(qPrintable(why));                                            \
  }

// The network modem's SSH calls against Debian's OpenSSH server, started by
// each test on its own port and folder.
class TestSshLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The user's agent would log in in place of the keys the tests give.
    qunsetenv("SSH_AUTH_SOCK");
  }

  // A key seen for the first time is shown with its fingerprint and asked
  // about once; remembered, the next call asks nothing; refused, nothing is
  // sent and the call ends without a carrier. Without anyone to ask, unknown
  // keys are refused.
  void unknownHostKey_data() {
    QTest::addColumn<int>("answer");  // -1: no questions
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("accept and remember") << int(SshQuestions::HostKeyAnswer::Remember) << true << true;
    QTest::newRow("accept this time") << int(SshQuestions::HostKeyAnswer::ThisTime) << true << false;
    QTest::newRow("refuse") << int(SshQuestions::HostKeyAnswer::Refuse) << false << false;
    QTest::newRow("nobody to ask") << -1 << false << false;
  }
  void unknownHostKey() {
    QFETCH(int, answer);
    QFETCH(bool, connects);
    QFETCH(bool, remembered);
    SshCall call({.command = sizeShell(QStringLiteral("/nonexistent"))}, answer >= 0);
    SKIP_UNLESS_SSHD(call, connects);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    if (answer >= 0) rig.answers.keyAnswer = SshQuestions::HostKeyAnswer(answer);
    if (!connects) {
      rig.dial(host.address());
      QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("NO CARRIER"), kCallMs);
      QVERIFY2(!host.log().contains("Accepted"), host.log().constData());
      QVERIFY(rig.allNotices().contains(QStringLiteral("信用しなかった")));
      QVERIFY(!knownHostsHas(host));
      QCOMPARE(rig.answers.keysAsked.size(), answer >= 0 ? 1 : 0);
      return;
    }
    QVERIFY2(call.connect(), call.said().constData());
    QCOMPARE(rig.answers.keysAsked.size(), 1);
    QCOMPARE(rig.answers.keysAsked[0].fingerprint, host.fingerprint());
    QCOMPARE(rig.answers.keysAsked[0].keyType, QStringLiteral("ssh-ed25519"));
    QCOMPARE(rig.answers.keysAsked[0].port, host.port());
    QCOMPARE(knownHostsHas(host), remembered);
    QVERIFY(rig.line.carrierDetect());

    rig.line.setDtr(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.line.carrierDetect(), kCallMs);
    rig.line.setDtr(true);
    rig.got.clear();
    QVERIFY2(call.connect(), call.said().constData());
    QCOMPARE(rig.answers.keysAsked.size(), remembered ? 1 : 2);
  }

  // A key other than the one known_hosts keeps for the host is refused with
  // a plain message saying how to remove the old one; nothing is asked and
  // nothing reaches the host.
  void changedHostKeyRefused() {
    SshCall call({.command = sizeShell(QStringLiteral("/nonexistent"))});
    SKIP_UNLESS_SSHD(call, false);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    const QByteArray line = host.otherKeyLine();
    QFile known(QDir(host.clientFolder()).filePath(QStringLiteral("known_hosts")));
    QVERIFY(known.open(QIODevice::WriteOnly) && known.write(line) == line.size());
    known.close();
    rig.answers.keyAnswer = SshQuestions::HostKeyAnswer::Remember;
    rig.dial(host.address());
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("NO CARRIER"), kCallMs);
    QVERIFY(rig.answers.keysAsked.isEmpty());
    QVERIFY(rig.answers.secretsAsked.isEmpty());
    const QString notice = rig.allNotices();
    QVERIFY2(notice.contains(QStringLiteral("以前に記録した鍵と違います")), qPrintable(notice));
    QVERIFY(notice.contains(QStringLiteral("攻撃")));
    QVERIFY(notice.contains(QStringLiteral("ssh-keygen -R \"[127.0.0.1]:%1\"").arg(host.port())));
    QVERIFY(notice.contains(host.fingerprint()));
    QVERIFY2(!host.log().contains("Accepted"), host.log().constData());
    // The file is as it was: the known key is not replaced.
    QVERIFY(known.open(QIODevice::ReadOnly));
    QCOMPARE(known.readAll(), line);
  }

  // The pseudo-terminal has the screen's size at the start and follows it;
  // the host ending the shell drops the carrier.
  // The modem's wait for the carrier (S7, here 2 s) does not count while the user reads the key.
  void answerTakesLongerThanTheModemWaits() {
    SshCall call({});
    SKIP_UNLESS_SSHD(call, true);
    Rig& rig = call.rig;
    rig.answers.thinkMs = 4'000;
    rig.line.write("ATS7=2\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("OK"), kCallMs);
    QVERIFY2(call.connect(), call.said().constData());
    QCOMPARE(rig.answers.keysAsked.size(), 1);
  }

  void windowSizeAndHostClosing() {
    QTemporaryDir far;
    SshCall call({.command = sizeShell(far.path())});
    SKIP_UNLESS_SSHD(call, true);
    Rig& rig = call.rig;
    rig.line.setWindowSize(80, 24);
    QVERIFY2(call.connect(), call.said().constData());
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("24 80"), kCallMs);
    rig.line.setWindowSize(100, 40);
    rig.line.write("resized\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("40 100"), kCallMs);
    QFile received(QDir(far.path()).filePath(QStringLiteral("received")));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), QByteArray("resized\n"));

    QSignalSpy lines(&rig.line, &Line::modemLinesChanged);
    rig.line.write("bye\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.endsWith("\r\nNO CARRIER\r\n"), kCallMs);
    QVERIFY(!rig.line.carrierDetect());
    QVERIFY(lines.count() >= 1);
    rig.got.clear();
    rig.line.write("AT\r");
    QTRY_COMPARE(rig.got, QByteArray("AT\r\r\nOK\r\n"));
  }

  // A host sending faster than the terminal takes is held back by SSH's own
  // window: no more than the modem's share waits for the terminal, no more
  // than the transport's is read ahead of it, and nothing is lost once it
  // reads again. The host sends far more than both: the bound is looked at
  // once all it allows has come.
  void readOnlyAsFastAsTheTerminal() {
    constexpr int kFlood = 3'000'000;
    SshCall call(
        {.command =
             QStringLiteral("/bin/sh -c 'head -c %1 /dev/zero | tr \"\\\\0\" x; echo END'").arg(kFlood)});
    SKIP_UNLESS_SSHD(call, true);
    Rig& rig = call.rig;
    QVERIFY2(call.connect(), call.said().constData());
    rig.reading = false;
    const qint64 full = NetLine::kMostWaitingForTerminal + CallTransport::kMostReadAhead;
    QTRY_VERIFY_WITH_TIMEOUT(rig.line.readAhead() >= full, kCallMs);
    QCOMPARE(rig.line.readAhead(), full);
    QVERIFY(rig.line.waitingForTerminal() <= NetLine::kMostWaitingForTerminal);
    rig.reading = true;
    rig.got += rig.line.readAll();
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("END"), kCallMs);
    QCOMPARE(rig.got.count('x'), kFlood);
  }

  // The link is checked while the call is idle: the server answers every
  // check, and the call stays. Once nothing on the host's side answers (its
  // processes for the session stopped, while its kernel still acknowledges
  // every packet), the call ends as lost and says why. Here a check comes
  // after two seconds of silence, and the first unanswered one gives up.
  void aHostThatStopsAnsweringEndsTheCall() {
    SshCall call(
        {.command = sizeShell(QStringLiteral("/nonexistent")), .logLevel = QStringLiteral("DEBUG1")});
    SKIP_UNLESS_SSHD(call, true);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    QVERIFY2(rig.call(host.address() + ",alive=2/1"), call.said().constData());
    QTRY_VERIFY_WITH_TIMEOUT(host.log().count("keepalive@openssh.com") >= 3 || !rig.line.carrierDetect(),
                             kCallMs);
    QVERIFY2(rig.line.carrierDetect(), call.said().constData());
    QVERIFY2(rig.notices.isEmpty(), qPrintable(rig.allNotices()));
    const QList<qint64> session = host.sessionProcesses();
    QVERIFY(!session.isEmpty());
    const Stopped hung(session);
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.endsWith("\r\nNO CARRIER\r\n"), kCallMs);
    QVERIFY2(rig.allNotices().contains(QStringLiteral(
                 "から 4 秒のあいだ何も届かず、その間の確認（キープアライブ）にも答えがないため")),
             qPrintable(rig.allNotices()));
  }

  // Dropping DTR ends the session and the connection.
  void hangUpClosesTheConnection() {
    SshCall call({.command = sizeShell(QStringLiteral("/nonexistent"))});
    SKIP_UNLESS_SSHD(call, true);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    QVERIFY2(call.connect(), call.said().constData());
    QTRY_VERIFY_WITH_TIMEOUT(host.log().contains("Accepted publickey"), kCallMs);
    QCOMPARE(host.connections(), 1);
    rig.line.setDtr(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.line.carrierDetect(), kCallMs);
    QTRY_COMPARE_WITH_TIMEOUT(host.connections(), 0, kCallMs);
    QTRY_VERIFY_WITH_TIMEOUT(host.log().contains("Close session"), kCallMs);
  }

  // The user's agent logs in first: here it alone holds the key.
  void agentLogsIn() {
    SshCall call({.command = sizeShell(QStringLiteral("/nonexistent"))});
    SKIP_UNLESS_SSHD(call, true);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    const QString key = QDir(host.clientFolder()).filePath(QStringLiteral("id_ed25519"));
    const QString socket = QDir(host.folder()).filePath(QStringLiteral("agent.sock"));
    QProcess agent;
    agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socket});
    if (!agent.waitForStarted(kCallMs)) QSKIP("ssh-agent (openssh-client) is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kCallMs);
    QProcess add;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), socket);
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral("ssh-add"), {QStringLiteral("-q"), key});
    QVERIFY(add.waitForFinished(kCallMs) && add.exitCode() == 0);
    QVERIFY(QFile::remove(key) && QFile::remove(key + QStringLiteral(".pub")));

    qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));
    const bool connected = call.connect();
    qunsetenv("SSH_AUTH_SOCK");
    agent.kill();
    agent.waitForFinished(kCallMs);
    QVERIFY2(connected, rig.got.constData());
    QVERIFY(host.log().contains("Accepted publickey"));
    QVERIFY(rig.answers.secretsAsked.isEmpty());
  }

  // A locked key is opened with its passphrase from the store; a wrong one
  // is forgotten, and with no other way in the call ends.
  void lockedKey_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("connects");
    QTest::newRow("right passphrase") << QStringLiteral("kagi no aikotoba") << true;
    QTest::newRow("wrong passphrase") << QStringLiteral("not it") << false;
  }
  void lockedKey() {
    QFETCH(QString, given);
    QFETCH(bool, connects);
    SshCall call({.command = sizeShell(QStringLiteral("/nonexistent")),
                  .passphrase = QStringLiteral("kagi no aikotoba")});
    SKIP_UNLESS_SSHD(call, connects);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    const QString keyFile = QDir(host.clientFolder()).filePath(QStringLiteral("id_ed25519"));
    rig.answers.store[QStringLiteral("ssh/passphrase:") + keyFile] = given;
    rig.dial(host.address());
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains(connects ? "CONNECT 57600" : "NO CARRIER"), kCallMs);
    QCOMPARE(rig.answers.secretsAsked.size(), 1);
    QCOMPARE(rig.answers.secretsAsked[0].kind, SshQuestions::SecretKind::Passphrase);
    QCOMPARE(rig.answers.secretsAsked[0].about, keyFile);
    QCOMPARE(rig.answers.refusedKeys.size(), connects ? 0 : 1);
    QVERIFY(!rig.allNotices().contains(given));
  }

  // The password comes from the store, or is asked for once; a refused one
  // ends the call and is forgotten, and nothing asks again. (The server's
  // accounts have passwords the test cannot know, so a password it accepts
  // is not tried here.)
  void passwordRefused_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("from the store") << true;
    QTest::newRow("typed by the user") << false;
  }
  void passwordRefused() {
    QFETCH(bool, stored);
    SshCall call(
        {.command = sizeShell(QStringLiteral("/nonexistent")), .method = QStringLiteral("password")});
    SKIP_UNLESS_SSHD(call, false);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    const QByteArray address = host.address();
    const QString key = QStringLiteral("ssh/") + QString::fromLatin1(address.mid(6));
    if (stored) {
      rig.answers.store[key] = QStringLiteral("not the password");
    } else {
      rig.answers.typed = QStringLiteral("not the password");
    }
    rig.dial(address);
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("NO CARRIER"), kCallMs);
    QCOMPARE(rig.answers.secretsAsked.size(), 1);
    QCOMPARE(rig.answers.secretsAsked[0].kind, SshQuestions::SecretKind::Password);
    QCOMPARE(rig.answers.secretsAsked[0].key, key);
    QCOMPARE(rig.answers.refusedKeys, QStringList{key});
    QVERIFY(rig.answers.store.empty());
    QTRY_VERIFY_WITH_TIMEOUT(host.log().contains("Failed password"), kCallMs);
    QCOMPARE(host.log().count("Failed password"), 1);
    QVERIFY(rig.allNotices().contains(QStringLiteral("パスワード")));
    QVERIFY(!rig.allNotices().contains(QStringLiteral("not the password")));
  }

  // Without a password, nothing is tried and the call ends.
  void noPassword() {
    SshCall call(
        {.command = sizeShell(QStringLiteral("/nonexistent")), .method = QStringLiteral("password")});
    SKIP_UNLESS_SSHD(call, false);
    QVERIFY(!call.connect());
    QVERIFY(call.rig.got.contains("NO CARRIER"));
    QCOMPARE(call.rig.answers.secretsAsked.size(), 1);
    QVERIFY(!call.host.log().contains("Failed password"));
  }

  // The simulated service as the user's forced command, reached by a number
  // of the phone book: its access network greets the caller and the service
  // answers in code page 932, byte for byte; hanging up ends the tool's session.
  void simulatedServiceThroughSsh() {
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim");
    SshCall call({.command = tool + QStringLiteral(" --stdio")});
    SKIP_UNLESS_SSHD(call, true);
    SshdHost& host = call.host;
    Rig& rig = call.rig;
    QVERIFY(rig.book("0120-00-0003=" + host.address() + ",cp932\n"));
    QVERIFY2(rig.call("0120-00-0003"), call.said().constData());
    QCOMPARE(rig.line.callText().encoding, TextEncoding::Cp932);
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("FENICS-ROAD3"), kCallMs);
    rig.line.write("C NIF\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains(service_text::cp932("ＮＩＦＴＹ－Ｓｅｒｖｅ")), kCallMs);
    QCOMPARE(host.connections(), 1);
    rig.line.setDtr(false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.line.carrierDetect(), kCallMs);
    QTRY_COMPARE_WITH_TIMEOUT(host.connections(), 0, kCallMs);
  }

  // A host that stops in the middle of the key exchange: the modem gives up
  // at S7 and says what did not end.
  void stallInTheKeyExchangeIsNamed() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server,
                     [&server] { server.nextPendingConnection()->write("SSH-2.0-OpenSSH_9.2p1\r\n"); });
    Rig rig;
    rig.line.write("ATS7=2\r");
    QVERIFY(!rig.call("ssh://someone@127.0.0.1:" + QByteArray::number(server.serverPort())));
    QVERIFY2(rig.got.endsWith("\r\nNO CARRIER\r\n"), rig.got.constData());
    QTRY_COMPARE(rig.notices.size(), 1);
    QVERIFY2(rig.notices.at(0).contains(
                 QStringLiteral("SSH の鍵交換が、モデムの待つ時間（S7）のうちに終わりませんでした")),
             qPrintable(rig.notices.at(0)));
  }

  // A question of a megabyte is more than libssh takes in one packet, and
  // all it says of it is "again": the call ends there, naming the login and
  // libssh's reason, rather than waiting for S7 and saying nothing.
  void hugeLoginQuestionIsNamed() {
    PromptingSshHost host(1024 * 1024);
    if (!host.problem().isEmpty()) QSKIP(qPrintable(host.problem()));
    Rig rig;
    rig.answers.keyAnswer = SshQuestions::HostKeyAnswer::ThisTime;
    rig.answers.typed = QStringLiteral("a password");
    QVERIFY(!rig.call(host.address()));
    QVERIFY(host.asked());
    QTRY_COMPARE(rig.notices.size(), 1);
    QVERIFY2(rig.notices.at(0).contains(QStringLiteral("との認証を続けられませんでした（")),
             qPrintable(rig.notices.at(0)));
  }

  // A port nobody listens on is engaged, as on the TCP path.
  void refusedIsBusy() {
    quint16 port = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      port = probe.serverPort();
    }
    Rig rig({}, false);
    rig.dial("ssh://someone@127.0.0.1:" + QByteArray::number(port));
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("BUSY"), kCallMs);
  }
};

QUORRIN_TEST(TestSshLine);
#include "tst_ssh_line.moc"
