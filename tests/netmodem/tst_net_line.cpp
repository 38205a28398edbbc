#include "common/test_registry.h"
#include "modem/telnet_engine.h"
#include "netmodem/net_line.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The network modem on the wall clock, with what it hands the terminal kept.
struct Rig {
  SystemClock clock;
  QTemporaryDir dir;
  NetLine line{clock, dir.filePath(QStringLiteral("phonebook.ini"))};
  QByteArray got;

  Rig() {
    QObject::connect(&line, &Line::readyRead, &line, [this] { got += line.readAll(); });
    LineParameters parameters;
    parameters.speed = 57600;
    line.open(parameters);
  }
  bool book(const QByteArray& text) {
    QFile file(dir.filePath(QStringLiteral("phonebook.ini")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  }
};

// A host on a loopback port that takes one caller; with `telnet` it speaks
// telnet as a server does, and `received` is the data without the protocol.
struct Host {
  QTcpServer server;
  QPointer<QTcpSocket> caller;
  std::unique_ptr<TelnetEngine> telnet;
  QByteArray received;
  QByteArray wire;

  explicit Host(bool speaksTelnet) {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, speaksTelnet] {
      caller = server.nextPendingConnection();
      caller->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      if (speaksTelnet) {
        telnet = std::make_unique<TelnetEngine>(TelnetEngine::Role::Server);
        telnet->start();
        caller->write(telnet->takeToPeer());
      }
      QObject::connect(caller, &QTcpSocket::readyRead, caller, [this] {
        const QByteArray bytes = caller->readAll();
        wire += bytes;
        if (!telnet) return void(received += bytes);
        telnet->fromPeer(bytes);
        caller->write(telnet->takeToPeer());
        received += telnet->takeData();
      });
    });
  }
  QByteArray address() const { return "127.0.0.1:" + QByteArray::number(server.serverPort()); }
  void send(const QByteArray& data) {
    if (!telnet) return void(caller->write(data));
    telnet->send(data);
    caller->write(telnet->takeToPeer());
  }
};

// A port that takes no more callers: its backlog is full, so a new caller's
// connection is never answered.
struct FullListener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::vector<int> waiting;
  quint16 port = 0;

  FullListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(fd, 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      waiting.push_back(s);
    }
  }
  ~FullListener() {
    for (const int s : waiting) ::close(s);
    ::close(fd);
  }
};

}  // namespace

class TestNetLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dialOutcomes_data() {
    QTest::addColumn<QByteArray>("dial");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("unknown number") << QByteArray("ATDT0120-11-2222\r") << QByteArray("\r\nNO CARRIER\r\n");
    QTest::newRow("refused") << QByteArray("ATDT127.0.0.1:%1\r") << QByteArray("\r\nBUSY\r\n");
    QTest::newRow("host not found") << QByteArray("ATDTnowhere.invalid:23\r")
                                    << QByteArray("\r\nNO CARRIER\r\n");
    QTest::newRow("no answer within S7")
        << QByteArray("ATS7=2DT127.0.0.1:%2\r") << QByteArray("\r\nNO CARRIER\r\n");
    QTest::newRow("phone book number")
        << QByteArray("ATDP 0120-33-4444\r") << QByteArray("\r\nCONNECT 57600\r\n");
  }
  void dialOutcomes() {
    QFETCH(QByteArray, dial);
    QFETCH(QByteArray, word);
    Rig rig;
    Host host(false);
    quint16 closedPort = 0;
    {
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      closedPort = closed.serverPort();
    }
    FullListener full;
    QVERIFY(rig.book("; numbers\n0120334444=" + host.address() + "\n01201122220=127.0.0.1:1\n"));
    dial.replace("%1", QByteArray::number(closedPort)).replace("%2", QByteArray::number(full.port));
    rig.line.write(dial);
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains(word), 20000);
    QCOMPARE(rig.got, dial + word);
    QCOMPARE(rig.line.carrierDetect(), word.contains("CONNECT"));
    QVERIFY(rig.line.clearToSend());
  }

  void remoteCloseDropsTheCarrier() {
    Rig rig;
    Host host(false);
    rig.line.write("ATDT" + host.address() + "\r");
    QTRY_VERIFY(rig.got.contains("CONNECT 57600"));
    QTRY_VERIFY(host.caller);
    QVERIFY(rig.line.carrierDetect());
    QSignalSpy lines(&rig.line, &Line::modemLinesChanged);
    host.send("bye\r\n");
    host.caller->disconnectFromHost();
    QTRY_VERIFY(rig.got.endsWith("bye\r\n\r\nNO CARRIER\r\n"));
    QVERIFY(!rig.line.carrierDetect());
    QVERIFY(lines.count() >= 1);
    // The modem is back in command mode.
    rig.got.clear();
    rig.line.write("AT\r");
    QTRY_COMPARE(rig.got, QByteArray("AT\r\r\nOK\r\n"));
  }

  // 0xFF is data both ways: doubled on the wire only where telnet is spoken.
  void allByteValuesPass_data() {
    QTest::addColumn<bool>("telnet");
    QTest::newRow("raw host") << false;
    QTest::newRow("telnet host") << true;
  }
  void allByteValuesPass() {
    QFETCH(bool, telnet);
    Rig rig;
    Host host(telnet);
    rig.line.write("ATDT" + host.address() + "\r");
    QTRY_VERIFY(rig.got.contains("CONNECT 57600\r\n"));
    QTRY_VERIFY(host.caller);
    if (telnet) QTRY_VERIFY(host.telnet->binaryIn() && host.telnet->binaryOut());
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    all += "\xFF\xFF\r\n\xFF";
    rig.got.clear();
    host.send(all);
    QTRY_COMPARE(rig.got, all);
    rig.line.write(all);
    QTRY_COMPARE(host.received, all);
    QCOMPARE(host.wire.contains("\xFF\xFF\xFF\xFF"), telnet);
    if (!telnet) QCOMPARE(host.wire, all);
  }

  // quorrin-hostsim --telnet negotiates first; the modem answers and only the service's text comes through.
  void callsTheToolSpeakingTelnet() {
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim"),
               {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--telnet"),
                });
    QVERIFY(tool.waitForReadyRead(5000));
    const QByteArray address = tool.readLine().trimmed();
    QVERIFY(address.startsWith("127.0.0.1:"));
    Rig rig;
    rig.line.write("ATDT" + address + "\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("*"), 10000);
    rig.line.write("C NIF\r");
    QTRY_VERIFY_WITH_TIMEOUT(rig.got.contains("COM"), 10000);
    QVERIFY(rig.got.contains("CONNECT 57600\r\n"));
    QVERIFY(!rig.got.contains('\xFF'));
    tool.kill();
    tool.waitForFinished();
  }
};

QUORRIN_TEST(TestNetLine);
#include "tst_net_line.moc"
