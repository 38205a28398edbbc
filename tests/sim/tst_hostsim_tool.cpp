#include "common/test_registry.h"
#include "platform/clock.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString toolPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim"); }

// quorrin-hostsim running for one test; its first line of output is the
// device or the address it serves.
struct HostSim {
  QProcess process;
  QString firstLine;

  bool start(const QStringList& arguments) {
    process.start(toolPath(), arguments);
    if (!process.waitForStarted(5000)) return false;
    const QDeadlineTimer deadline(5000);
    while (!process.canReadLine() && !deadline.hasExpired()) process.waitForReadyRead(50);
    firstLine = QString::fromUtf8(process.readLine()).trimmed();
    return !firstLine.isEmpty();
  }
  ~HostSim() {
    process.kill();
    process.waitForFinished(5000);
  }
};

// A TCP client of the tool.
struct Client {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);

  explicit Client(const QString& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<quint16>(address.section(u':', 1).toUInt()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  void send(const QByteArray& bytes) {
    QVERIFY(::write(fd, bytes.constData(), bytes.size()) == bytes.size());
  }
  // Reads until the text has come, the other end has closed or five seconds have passed.
  QByteArray readUntil(const QByteArray& text, bool* closed = nullptr) {
    QByteArray got;
    const QDeadlineTimer deadline(5000);
    while (!got.contains(text) && !deadline.hasExpired()) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buffer, n);
    }
    return got;
  }
};

// What the component receives from the line, gathered until a text has come.
bool waitFor(Comm& comm, QString& got, const QString& text) {
  const QDeadlineTimer deadline(5000);
  while (!got.contains(text) && !deadline.hasExpired()) {
    QTest::qWait(5);
    got += comm.TakeReceived();
  }
  return got.contains(text);
}

}  // namespace

class TestHostSimTool : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void modemOnAPseudoTerminal();
  void tcpStartsAtTheAccessNetwork();
  void tcpWithTheModem();
  void helpListsEveryOption();
};

void TestHostSimTool::initTestCase() {
  QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath() + QStringLiteral(" is not built")));
}

// The real serial backend against the tool: a line without modem lines,
// whose carrier follows the result words and whose hang-up is the escape.
void TestHostSimTool::modemOnAPseudoTerminal() {
  HostSim sim;
  // A gentle speed-up: the escape's guard times are measured in another process.
  QVERIFY(sim.start({QStringLiteral("--pty"), QStringLiteral("--time-scale"), QStringLiteral("5")}));
  QVERIFY2(sim.firstLine.startsWith(QStringLiteral("/dev/")), qPrintable(sim.firstLine));
  SystemClock clock(5);
  const QString device = sim.firstLine;
  Comm comm([device](int) { return std::make_unique<SerialLine>(device); }, clock);
  QVERIFY(!comm.OpenPort());
  QString got;

  comm.SendText(QStringLiteral("ATE1V1\r"));
  QVERIFY2(waitFor(comm, got, QStringLiteral("ATE1V1\r\r\nOK\r\n")), qPrintable(got));
  comm.SendText(QStringLiteral("ATTD03-5471-0003\r"));
  QVERIFY2(waitFor(comm, got, QStringLiteral("CONNECT 9600\r\n")), qPrintable(got));  // the device's speed
  QVERIFY(comm.CarrierDetect());
  QVERIFY2(waitFor(comm, got, QStringLiteral("FENICS-ROAD3\r\n*")), qPrintable(got));

  got.clear();
  comm.setDtrLine(false);
  QVERIFY2(waitFor(comm, got, QStringLiteral("\r\nOK\r\nATH0\r\r\nOK\r\n")), qPrintable(got));
  QVERIFY(!comm.CarrierDetect());
  comm.setDtrLine(true);
  comm.SendText(QStringLiteral("ATO\r"));  // no call left to go back to
  QVERIFY2(waitFor(comm, got, QStringLiteral("ATO\r\r\nERROR\r\n")), qPrintable(got));
}

void TestHostSimTool::tcpStartsAtTheAccessNetwork() {
  HostSim sim;
  QVERIFY(sim.start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--access"),
                     QStringLiteral("2"), QStringLiteral("--time-scale"), QStringLiteral("20")}));
  QVERIFY2(sim.firstLine.startsWith(QStringLiteral("127.0.0.1:")), qPrintable(sim.firstLine));
  for (int session = 0; session < 2; ++session) {
    Client client(sim.firstLine);
    QVERIFY(client.fd >= 0);
    client.send("@P\r");
    QVERIFY(client.readUntil("FENICS-ROAD2\r\n*").endsWith("*"));
    client.send("C NIF\r");
    QVERIFY(client.readUntil("> ").contains("COM\r\n"));
    sim.process.write("drop\n");
    QVERIFY(sim.process.waitForBytesWritten(5000));
    bool closed = false;
    const QByteArray rest = client.readUntil("never sent", &closed);
    QVERIFY(closed);
    QVERIFY(!rest.contains("NO CARRIER"));
  }
}

void TestHostSimTool::tcpWithTheModem() {
  HostSim sim;
  QVERIFY(sim.start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--modem"),
                     QStringLiteral("--time-scale"), QStringLiteral("20")}));
  Client client(sim.firstLine);
  QVERIFY(client.fd >= 0);
  client.send("ATE1V1\r");
  QCOMPARE(client.readUntil("OK\r\n"), QByteArray("ATE1V1\r\r\nOK\r\n"));
  client.send("ATDT9991234\r");
  QVERIFY(client.readUntil("BUSY\r\n").endsWith("\r\nBUSY\r\n"));
}

void TestHostSimTool::helpListsEveryOption() {
  QProcess help;
  help.start(toolPath(), {QStringLiteral("--help")});
  QVERIFY(help.waitForFinished(5000));
  QCOMPARE(help.exitCode(), 0);
  const QByteArray text = help.readAllStandardOutput();
  for (const char* option : {"--pty", "--tcp", "--modem", "--access", "--time-scale", "--modem-off",
                             "--silent-host", "--flood", "--drop-after", "--help"}) {
    QVERIFY2(text.contains(option), option);
  }

  QProcess wrong;
  wrong.start(toolPath(), {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--access"),
                           QStringLiteral("6")});
  QVERIFY(wrong.waitForFinished(5000));
  QCOMPARE(wrong.exitCode(), 2);
}

QUORRIN_TEST(TestHostSimTool);
#include "tst_hostsim_tool.moc"
