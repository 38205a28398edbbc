#include "common/blackhole.h"
#include "common/directory_calls.h"
#include "common/login_host.h"
#include "common/mainx_fixture.h"
#include "common/modem_line_port.h"
#include "common/test_registry.h"
#include "common/trace_capture.h"
#include "core/call_marks.h"
#include "login/directory.h"
#include "netmodem/keep_alive.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"
#include "terminal/serial_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Real processes keep real time: generous for a loaded machine.
constexpr int kLoginLimitMs = 120'000;
// The keep-alive of the SSH calls: a request after 5 s of silence, the link
// dead when 2 go unanswered, so noticed within 15 s of the last sign of life.
const QString kAlive = u"5/2"_s;
// The first steps of the backoff (2 s, 5 s, 10 s): a call again within them.
constexpr int kFirstTries = 3;
constexpr int kStopSeconds = 60;

// A modem on a pseudo-terminal with modem lines, and the host behind it: it
// answers AT commands with OK, a dial with CONNECT and its carrier, then
// LoginHost's login; it can lose the carrier.
class PtyModem : public QObject {
 public:
  PtyModem() : port_(kIdle), reader_(port_.master(), QSocketNotifier::Read) {
    connect(&reader_, &QSocketNotifier::activated, this, &PtyModem::read);
  }
  bool isValid() const { return port_.isValid(); }
  QString path() const { return port_.slavePath(); }
  bool inside = false;

  void loseCarrier() {
    online_ = false;
    inside = false;
    port_.setLines(kIdle);
    say("\r\nNO CARRIER\r\n");
  }

 private:
  static constexpr int kIdle = TIOCM_CTS | TIOCM_DSR;
  static constexpr int kHostAnswersMs = 300;
  enum class Stage { Name, Password, Menu };

  void say(const QByteArray& bytes) {
    (void)!::write(port_.master(), bytes.constData(), size_t(bytes.size()));
  }

  void read() {
    char buffer[512];
    const ssize_t got = ::read(port_.master(), buffer, sizeof buffer);
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') continue;
      if (c != '\r') {
        line_ += c;
        continue;
      }
      const QByteArray line = std::exchange(line_, {}).trimmed().toUpper();
      online_ ? answer(line) : command(line);
    }
  }
  void command(const QByteArray& line) {
    if (!line.startsWith("AT")) return;
    if (!line.startsWith("ATD")) return say("\r\nOK\r\n");
    online_ = true;
    stage_ = Stage::Name;
    port_.setLines(kIdle | TIOCM_CD);
    say("\r\nCONNECT 57600\r\n");
    // The host answers a moment after the modems agreed, as a host does.
    QTimer::singleShot(kHostAnswersMs, this, [this] {
      if (online_) say("\r\nWelcome to the test host.\r\nlogin: ");
    });
  }
  void answer(const QByteArray& line) {
    switch (stage_) {
      case Stage::Name:
        stage_ = Stage::Password;
        return say("\r\nPassword: ");
      case Stage::Password:
        if (line != kPassword.toUpper()) return say("\r\nLogin incorrect\r\nlogin: ");
        stage_ = Stage::Menu;
        return say("\r\nMain menu\r\n1) News  2) Mail\r\nSelect [1-2]: ");
      case Stage::Menu:
        if (line == "1") inside = true;
        return say("\r\nNo news today.\r\n");
    }
  }

  ModemLinePort port_;
  QSocketNotifier reader_;
  bool online_ = false;
  Stage stage_ = Stage::Name;
  QByteArray line_;
};

const QByteArray kHostSteps =
    "@wait=login:\n@send=guest\n@wait=Password:\n@secret=phonebook/test-2\n@wait=Select [1-2]:\n@send=1\n"_ba;
// The simulated service's login, behind an SSH server's forced command.
const QByteArray kServiceSteps =
    "@wait=*\n@send=C NIF\n@wait=サービスコード\n@send=SVC\n@wait=利用者ＩＤ\n@send=ABC01234\n"
    "@wait=パスワード\n@secret=phonebook/ssh-4\n@wait=番号またはコマンド＞\n@send=\n"_ba;

// One kind of call and the fault that breaks it, for real.
struct Fault {
  virtual ~Fault() = default;
  // Why this machine cannot play it; empty when it can.
  virtual QString problem() const { return {}; }
  virtual MainxFixture::LineMaker line() = 0;
  // The book's text, with the secret the login sends.
  virtual QByteArray entry() const = 0;
  virtual QString secret() const = 0;
  // Breaks the line; the program is to notice by itself.
  virtual void inject(MainxFixture& f) = 0;
  // The program noticed: the fault is over, as a network comes back.
  virtual void mend() {}
};

struct TcpReset final : Fault {
  explicit TcpReset(VirtualClock& clock) : host(clock) {}
  MainxFixture::LineMaker line() override {
    return [](Clock& clock, const QString& dir) {
      return std::make_unique<NetLine>(clock, QDir(dir).filePath(u"phonebook.ini"_s));
    };
  }
  QByteArray entry() const override {
    return "@address=127.0.0.1:" + QByteArray::number(host.port()) + ",raw\n@name=Test host\n" + kHostSteps;
  }
  QString secret() const override { return QString::fromLatin1(kPassword); }
  void inject(MainxFixture&) override { host.reset(); }
  LoginHost host;
};

// The simulated service behind Debian's OpenSSH server.
struct SshFault : Fault {
  explicit SshFault(const QByteArray& moreConfig = {})
      : host({.command = QCoreApplication::applicationDirPath() + u"/../quorrin-hostsim --stdio"_s,
              .moreConfig = moreConfig}) {}
  QString problem() const override {
    return host.problem().isEmpty() ? host.terminalsProblem() : host.problem();
  }
  MainxFixture::LineMaker line() override {
    return [this](Clock& clock, const QString& dir) {
      auto line = std::make_unique<NetLine>(clock, QDir(dir).filePath(u"phonebook.ini"_s), &questions);
      line->setSshFolder(host.clientFolder());
      return line;
    };
  }
  QByteArray entry() const override {
    return "@address=" + host.address() + ",cp932,alive=" + kAlive.toLatin1() + "\n@name=Shell\n" +
           kServiceSteps;
  }
  QString secret() const override { return u"PASS"_s; }
  SshdHost host;
  TrustThisTime questions;
};

struct SshSessionKilled final : SshFault {
  void inject(MainxFixture&) override {
    for (const qint64 pid : host.connectionProcesses()) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
};

struct PacketsDropped final : SshFault {
  QString problem() const override {
    if (!Blackhole::possible()) return u"dropping packets needs nft through sudo without a password"_s;
    return SshFault::problem();
  }
  void inject(MainxFixture&) override {
    hole = std::make_unique<Blackhole>(host.port());
    QVERIFY2(hole->ok(), "nft could not drop the packets");
  }
  void mend() override { hole.reset(); }
  std::unique_ptr<Blackhole> hole;
};

// A sleeping laptop: the program stopped for a minute, while the server gives
// up on a client that no longer answers.
struct ProgramStopped final : SshFault {
  ProgramStopped() : SshFault("ClientAliveInterval 5\nClientAliveCountMax 2\n") {}
  void inject(MainxFixture&) override {
    const QString pid = QString::number(::getpid());
    QVERIFY(QProcess::startDetached(
        u"sh"_s, {u"-c"_s, u"kill -STOP %1; sleep %2; kill -CONT %1"_s.arg(pid).arg(kStopSeconds)}));
  }
};

struct CarrierLost final : Fault {
  QString problem() const override {
    return modem.isValid() ? QString() : u"no pseudo-terminal could be opened"_s;
  }
  MainxFixture::LineMaker line() override {
    return [path = modem.path()](Clock&, const QString&) { return std::make_unique<SerialLine>(path); };
  }
  QByteArray entry() const override { return "0312345678=127.0.0.1:23\n@name=Test host\n" + kHostSteps; }
  QString secret() const override { return QString::fromLatin1(kPassword); }
  void inject(MainxFixture&) override { modem.loseCarrier(); }
  PtyModem modem;
};

int loginsDone(const QStringList& trace) {
  return int(std::count(trace.begin(), trace.end(), u"quorrin.wait login replay ended, logged in"_s));
}

// The day's call marks, in order.
QStringList marks(MainxFixture& f) {
  QStringList what;
  const QString log = f.w().comm().CaptureFileName();
  QFile file(CallMarks::pathFor(log));
  if (!file.open(QIODevice::ReadOnly)) return what;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) what << QString::fromUtf8(line.split('\t').value(2));
  return what;
}

}  // namespace

// A directory entry's call, logged in through its recorded login, broken for
// real, and called again and logged in again by the program itself, round
// after round. QUORRIN_RECONNECT_SOAK=<rounds> makes it a soak, with the
// faults that take a minute or root (scripts/soak-reconnect.sh).
class TestReconnectLive : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void calledAgainAndLoggedIn_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("soakOnly");
    QTest::newRow("the TCP connection reset") << u"reset"_s << false;
    QTest::newRow("the SSH server's session killed") << u"killed"_s << false;
    QTest::newRow("a modem's carrier lost") << u"carrier"_s << false;
    QTest::newRow("packets silently dropped") << u"dropped"_s << true;
    QTest::newRow("the program stopped for a minute") << u"stopped"_s << true;
  }
  void calledAgainAndLoggedIn() {
    QFETCH(QString, fault);
    QFETCH(bool, soakOnly);
    const int soak = qEnvironmentVariableIntValue("QUORRIN_RECONNECT_SOAK");
    if (soakOnly && soak <= 0) QSKIP("a fault of the soak: scripts/soak-reconnect.sh");
    const int rounds = std::max(1, soak);
    qunsetenv("SSH_AUTH_SOCK");

    VirtualClock hostClock;
    std::unique_ptr<Fault> far;
    if (fault == u"reset"_s) far = std::make_unique<TcpReset>(hostClock);
    if (fault == u"killed"_s) far = std::make_unique<SshSessionKilled>();
    if (fault == u"carrier"_s) far = std::make_unique<CarrierLost>();
    if (fault == u"dropped"_s) far = std::make_unique<PacketsDropped>();
    if (fault == u"stopped"_s) far = std::make_unique<ProgramStopped>();
    QVERIFY(far);
    if (const QString problem = far->problem(); !problem.isEmpty()) QSKIP(qPrintable(problem));

    MainxFixture f(far->line(), MainxFixture::WallClock{});
    f.secrets.setAvailable(true);
    const QString book = f.w().home().phoneBookFile();
    QVERIFY(writeAll(book, "\xEF\xBB\xBF" + far->entry() + "@reconnect=auto\n"));
    QString unread;
    const std::optional<Directory> directory = Directory::read(book, &unread);
    QVERIFY2(directory && directory->entries().size() == 1, qPrintable(unread));
    for (const LoginStep& step : directory->entries().first().steps)
      if (step.isSecret()) f.secrets.write(step.secretKey, far->secret());

    const TraceCapture trace;
    f.drive = pressInDirectory(u"dial"_s);
    f.w().runCommand(u"M_dir"_s);
    f.drive = {};
    QTRY_VERIFY2_WITH_TIMEOUT(loginsDone(trace.lines) == 1, "the first call never logged in", kLoginLimitMs);
    for (int round = 1; round <= rounds; ++round) {
      const qsizetype drops = marks(f).count(u"drop"_s);
      QElapsedTimer since;
      since.start();
      far->inject(f);
      if (QTest::currentTestFailed()) return;
      const qint64 bound = fault == u"stopped"_s ? kStopSeconds * 1000 : parseKeepAlive(kAlive)->silenceMs();
      QTRY_VERIFY2_WITH_TIMEOUT(marks(f).count(u"drop"_s) > drops,
                                "the program never noticed the line had gone", bound + 30'000);
      const qint64 noticedMs = since.elapsed();
      far->mend();
      QTRY_VERIFY2_WITH_TIMEOUT(loginsDone(trace.lines) == round + 1 && f.w().comm().CarrierDetect(),
                                "the program never called again and logged in", kLoginLimitMs);
      const QStringList after = marks(f);
      const qsizetype calls = after.mid(after.lastIndexOf(u"drop"_s)).count(u"call"_s);
      QVERIFY2(calls <= kFirstTries, qPrintable(u"%1 calls before it was logged in again"_s.arg(calls)));
      if (f.dialogs.count() > 0) QFAIL(qPrintable(u"a box: "_s + f.dialogs.records().constFirst().text));
      // Printed, since the trace takes what goes to Qt's messages.
      std::printf(
          "%s, round %d: noticed after %.1f s (bound %.1f s), logged in again after %.1f s, %lld call(s)\n",
          qPrintable(fault), round, double(noticedMs) / 1000, double(bound) / 1000,
          double(since.elapsed()) / 1000, static_cast<long long>(calls));
      std::fflush(stdout);
    }
  }
};

QUORRIN_TEST(TestReconnectLive);
#include "tst_reconnect_live.moc"
