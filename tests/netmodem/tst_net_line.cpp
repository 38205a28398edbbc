#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/clock.h"
#include "modem/telnet_engine.h"
#include "netmodem/call_transport.h"
#include "netmodem/net_line.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A host on a loopback port that takes one caller; with `telnet` it speaks
// telnet as a server does, and `received` is the data without the protocol.
struct Host {
  QTcpServer server;
  QPointer<QTcpSocket> caller;
  std::unique_ptr<TelnetEngine> telnet;
  QByteArray received;
  QByteArray wire;
  int breaks = 0;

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
        if (telnet->takeBreak()) ++breaks;
      });
    });
  }
  QByteArray address() const { return "127.0.0.1:" + QByteArray::number(server.serverPort()); }
  // The network takes more from the host now: it is not full.
  bool canWrite() const {
    pollfd socket{.fd = static_cast<int>(caller->socketDescriptor()), .events = POLLOUT, .revents = 0};
    return ::poll(&socket, 1, 0) > 0;
  }
  void send(const QByteArray& data) {
    if (!telnet) return void(caller->write(data));
    telnet->send(data);
    caller->write(telnet->takeToPeer());
  }
};

// The network modem on the wall clock, with what it hands the terminal kept.
struct Rig {
  SystemClock clock;
  QTemporaryDir dir;
  NetLine line{clock, dir.filePath(QStringLiteral("phonebook.ini"))};
  QByteArray got;
  bool reading = true;  // as the terminal does; off, the modem's bytes wait for it

  Rig() {
    QObject::connect(&line, &Line::readyRead, &line, [this] {
      if (reading) got += line.readAll();
    });
    LineParameters parameters;
    parameters.speed = 57600;
    line.open(parameters);
  }
  // Dials `address` (with options) and waits for the modem's word: true when it is CONNECT.
  bool dial(const QByteArray& address) {
    line.write("ATDT" + address + "\r");
    return QTest::qWaitFor([this] { return got.contains("CONNECT") || got.contains("NO CARRIER"); },
                           20'000) &&
           got.contains("CONNECT 57600\r\n");
  }
  // Calls `host` and waits until it has its caller.
  bool call(const Host& host, const QByteArray& options = {}) {
    return dial(host.address() + options) &&
           QTest::qWaitFor([&host] { return !host.caller.isNull(); }, 20'000);
  }
  bool book(const QByteArray& text) {
    QFile file(dir.filePath(QStringLiteral("phonebook.ini")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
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

  // An option the modem does not understand is no host to call: the dial
  // gives NO CARRIER with a notice that names it, as other failed dials do.
  void dialNotUnderstoodSaysWhy_data() {
    QTest::addColumn<QByteArray>("dial");
    QTest::addColumn<QString>("told");
    QTest::newRow("number whose line has one")
        << QByteArray("ATDT0120-55-6666\r") << QStringLiteral("電話帳の番号 0120556666 の行の「,fsat」");
    QTest::newRow("host dialled with one")
        << QByteArray("ATDT127.0.0.1:%1,raw,foo\r") << QStringLiteral("ダイヤルした接続先の「,foo」");
  }
  void dialNotUnderstoodSaysWhy() {
    QFETCH(QByteArray, dial);
    QFETCH(QString, told);
    VirtualClock clock;
    QTemporaryDir dir;
    NetLine line(clock, dir.filePath(QStringLiteral("phonebook.ini")));
    Host host(false);
    QFile book(dir.filePath(QStringLiteral("phonebook.ini")));
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write("0120556666=" + host.address() + ",fsat\n");
    book.close();
    QByteArray got;
    QObject::connect(&line, &Line::readyRead, &line, [&] { got += line.readAll(); });
    QSignalSpy notices(&line, &Line::notice);
    line.open(LineParameters{});
    dial.replace("%1", QByteArray::number(host.server.serverPort()));
    line.write(dial);
    VTRY_VERIFY(got.endsWith("\r\nNO CARRIER\r\n"));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.at(0).at(0).toString().contains(told), qPrintable(notices.at(0).at(0).toString()));
    QVERIFY(!line.carrierDetect());
    QVERIFY(!host.caller);
  }

  void remoteCloseDropsTheCarrier() {
    Rig rig;
    Host host(false);
    QVERIFY2(rig.call(host), rig.got.constData());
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
  // A raw host's data that looks like telnet after its first bytes (a B Plus
  // packet holding FF FB 61) stays data for the whole call.
  void allByteValuesPass_data() {
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QByteArray>("dialled");
    QTest::newRow("raw host") << false << QByteArray();
    QTest::newRow("raw host, dialled ,raw") << false << QByteArray(",raw");
    QTest::newRow("telnet host") << true << QByteArray();
    QTest::newRow("telnet host, dialled ,telnet") << true << QByteArray(",telnet");
  }
  void allByteValuesPass() {
    QFETCH(bool, telnet);
    QFETCH(QByteArray, dialled);
    Rig rig;
    Host host(telnet);
    QVERIFY2(rig.call(host, dialled), rig.got.constData());
    if (telnet) QTRY_VERIFY(host.telnet->binaryIn() && host.telnet->binaryOut());
    rig.got.clear();
    host.send("Welcome\r\n");
    QTRY_COMPARE(rig.got, QByteArray("Welcome\r\n"));
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    static const char kNegotiationLookalikes[] =
        "\xFF\xFF\r\n\xFF\xFB\x61\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0\r\0\xFF";
    all += QByteArray(kNegotiationLookalikes, sizeof kNegotiationLookalikes - 1);
    rig.got.clear();
    host.send(all);
    QTRY_COMPARE(rig.got, all);
    rig.line.write(all);
    QTRY_COMPARE(host.received, all);
    QCOMPARE(host.wire.contains("\xFF\xFF\xFF\xFF"), telnet);
    if (!telnet) QCOMPARE(host.wire, all);
  }

  // The dial string chooses as a phone book entry does: ",raw" takes a
  // telnet host's negotiation for data and answers none of it; ",telnet"
  // negotiates with a host that has said nothing; without either, a host
  // that says nothing at first is raw, and what the terminal sent meanwhile
  // reaches it unchanged.
  void dialStringChoosesTheProtocol_data() {
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QByteArray>("dialled");
    QTest::newRow("telnet host dialled ,raw") << true << QByteArray(",raw");
    QTest::newRow("silent host dialled ,telnet") << false << QByteArray(",telnet");
    QTest::newRow("silent host") << false << QByteArray();
  }
  void dialStringChoosesTheProtocol() {
    QFETCH(bool, telnet);
    QFETCH(QByteArray, dialled);
    Rig rig;
    Host host(telnet);
    QVERIFY2(rig.call(host, dialled), rig.got.constData());
    rig.line.write(QByteArray("typed\xFF\r", 7));
    if (telnet) {
      // The host's own requests, shown as they came.
      QTRY_VERIFY(rig.got.contains("CONNECT 57600\r\n\xFF\xFB\x01"));
      QTRY_COMPARE(host.wire, QByteArray("typed\xFF\r", 7));
    } else if (dialled.isEmpty()) {
      QTRY_COMPARE(host.wire, QByteArray("typed\xFF\r", 7));
    } else {
      QTRY_VERIFY(host.wire.startsWith("\xFF\xFB\x00"));  // IAC WILL BINARY
      QTRY_VERIFY(host.wire.endsWith(QByteArray("typed\xFF\xFF\r\0", 9)));
    }
    QVERIFY(rig.line.carrierDetect());
  }

  // A telnet call left idle sends the host a NOP after each quiet interval (a
  // second here), which shows it nothing; a raw call gets nothing of the
  // kind, however long the telnet one has been probing meanwhile.
  void anIdleTelnetCallProbesItsLink() {
    Rig telnetRig;
    Host telnetHost(true);
    Rig rawRig;
    Host rawHost(false);
    QVERIFY2(rawRig.call(rawHost, ",alive=1/1"), rawRig.got.constData());
    QVERIFY2(telnetRig.call(telnetHost, ",alive=1/1"), telnetRig.got.constData());
    QTRY_VERIFY(telnetHost.telnet->binaryIn() && telnetHost.telnet->binaryOut());
    const qsizetype negotiated = telnetHost.wire.size();
    QTRY_VERIFY_WITH_TIMEOUT(telnetHost.wire.mid(negotiated).count("\xFF\xF1") >= 2, 20'000);
    QCOMPARE(telnetHost.received, QByteArray());
    QCOMPARE(telnetHost.telnet->fault(), TelnetEngine::Fault::None);
    QVERIFY(telnetRig.line.carrierDetect());
    QCOMPARE(rawHost.wire, QByteArray());
    QVERIFY(rawRig.line.carrierDetect());
  }

  // The break key reaches a telnet host as its break command, once a press;
  // raw TCP has no break, and the host gets nothing of it.
  void breakKey_data() {
    QTest::addColumn<bool>("telnet");
    QTest::newRow("telnet host") << true;
    QTest::newRow("raw host") << false;
  }
  void breakKey() {
    QFETCH(bool, telnet);
    Rig rig;
    Host host(telnet);
    QVERIFY2(rig.call(host), rig.got.constData());
    if (telnet) QTRY_VERIFY(host.telnet->binaryIn() && host.telnet->binaryOut());
    const QByteArray before = host.wire;
    rig.line.setBreak(true);
    rig.line.setBreak(false);
    rig.line.write("after\r");
    QTRY_VERIFY(host.received.endsWith("after\r"));
    QCOMPARE(host.breaks, telnet ? 1 : 0);
    if (!telnet) QCOMPARE(host.wire.mid(before.size()), QByteArray("after\r"));
  }

  // A telnet host that asks is told the entry's terminal type (xterm-256color
  // unless it names one) and the screen's size, and the size again at each
  // change, but not when it stays as it was.
  void telnetTellsTheTerminalAndItsSize_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("the default") << QByteArray(",telnet") << QByteArray("xterm-256color");
    QTest::newRow("the entry's own") << QByteArray(",telnet,term=vt220") << QByteArray("vt220");
  }
  void telnetTellsTheTerminalAndItsSize() {
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, type);
    const auto iac = [](std::initializer_list<int> bytes) {
      QByteArray out;
      for (const int b : bytes) out += static_cast<char>(b);
      return out;
    };
    constexpr int IAC = 255, SB = 250, SE = 240, DO = 253, TTYPE = 24, NAWS = 31;
    Rig rig;
    Host host(false);
    rig.line.setWindowSize(80, 24);
    rig.line.write("ATDT" + host.address() + options + "\r");
    QTRY_VERIFY(rig.got.contains("CONNECT 57600\r\n"));
    QTRY_VERIFY(host.caller);
    host.send(iac({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE, IAC, DO, NAWS}));
    const QByteArray told = iac({IAC, SB, TTYPE, 0}) + type + iac({IAC, SE});
    QTRY_VERIFY2(host.wire.contains(told), host.wire.toHex(' ').constData());
    const QByteArray size = iac({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE});
    QTRY_VERIFY2(host.wire.contains(size), host.wire.toHex(' ').constData());
    host.wire.clear();
    rig.line.setWindowSize(80, 24);
    rig.line.setWindowSize(100, 40);
    rig.line.setWindowSize(100, 40);
    rig.line.write("x");
    QTRY_VERIFY(host.wire.endsWith("x"));
    QCOMPARE(host.wire, iac({IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE}) + "x");
  }

  // Bytes are read from the host no faster than the terminal takes them: the
  // rest waits in the network, and all of it arrives once the terminal reads.
  // The bound is looked at once the line has read all it may and the network
  // is full, so the host can hand it nothing more.
  void readsNoFasterThanTheTerminalTakes() {
    Rig rig;
    Host host(false);
    QVERIFY2(rig.call(host), rig.got.constData());
    rig.got.clear();
    rig.reading = false;
    QByteArray burst;
    for (int i = 0; burst.size() < 8 * 1024 * 1024; ++i) burst += QByteArray::number(i) + "\r\n";
    host.send(burst);
    const qint64 full = NetLine::kMostWaitingForTerminal + CallTransport::kMostReadAhead;
    QTRY_VERIFY2_WITH_TIMEOUT(
        rig.line.readAhead() >= full && !host.canWrite(),
        qPrintable(QStringLiteral("read ahead of the terminal: %1 bytes; the network %2")
                       .arg(rig.line.readAhead())
                       .arg(host.canWrite() ? u"still takes more"_s : u"is full"_s)),
        20000);
    QCOMPARE(rig.line.readAhead(), full);
    QVERIFY(rig.line.waitingForTerminal() <= NetLine::kMostWaitingForTerminal);
    QVERIFY(host.caller->bytesToWrite() > 0);
    rig.reading = true;
    rig.got = rig.line.readAll();
    QTRY_COMPARE_WITH_TIMEOUT(rig.got.size(), burst.size(), 20000);
    QVERIFY(rig.got == burst);
    QVERIFY(rig.line.carrierDetect());
  }

  // A telnet host that flaps its options without end: answered once a
  // change, and while it reads, the call goes on. One that takes nothing
  // fills what waits for it: past the bound the call ends, with a notice.
  void hostFlappingItsOptions_data() {
    QTest::addColumn<bool>("reads");
    QTest::newRow("host reads") << true;
    QTest::newRow("host takes nothing") << false;
  }
  void hostFlappingItsOptions() {
    QFETCH(bool, reads);
    Rig rig;
    QSignalSpy notices(&rig.line, &Line::notice);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> caller;
    const QByteArray flap = QByteArray("\xFF\xFD\x00\xFF\xFE\x00", 6).repeated(10000);
    const qint64 flood = (reads ? 8 : 32) * 1024 * 1024;
    qint64 sent = 0;
    qint64 answers = 0;
    qint64 mostWaiting = 0;
    // The host keeps a little ahead of the network, and says "END" after the flood.
    const auto top = [&] {
      mostWaiting = std::max(mostWaiting, rig.line.waitingToSend());
      while (caller && caller->state() == QAbstractSocket::ConnectedState && sent < flood &&
             caller->bytesToWrite() < 4 * flap.size()) {
        if (caller->write(flap) != flap.size()) return;
        sent += flap.size();
        if (sent >= flood) caller->write("END");
      }
    };
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
      caller = server.nextPendingConnection();
      if (reads) {
        QObject::connect(caller, &QTcpSocket::readyRead, caller,
                         [&] { answers += caller->readAll().size(); });
      } else {
        // Qt would read on its own; this host leaves it all to the network.
        caller->setReadBufferSize(1);
        caller->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
      }
      QObject::connect(caller, &QTcpSocket::bytesWritten, caller, top);
      top();
    });
    QVERIFY2(rig.dial("127.0.0.1:" + QByteArray::number(server.serverPort())), rig.got.constData());
    if (reads) {
      QTRY_VERIFY_WITH_TIMEOUT(rig.got.endsWith("END"), 60000);
      // One answer a change, give or take the modem's own requests for binary mode and suppress-go-ahead.
      QTRY_VERIFY(answers >= sent - 12);
      QVERIFY2(answers <= sent + 9, qPrintable(QString::number(answers - sent)));
      QVERIFY(rig.line.carrierDetect());
      QVERIFY(notices.isEmpty());
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(rig.got.endsWith("\r\nNO CARRIER\r\n"), 60000);
      QVERIFY(!rig.line.carrierDetect());
      QCOMPARE(notices.size(), 1);
      QVERIFY(notices.at(0).at(0).toString().contains(QStringLiteral("受け取らない")));
      QCOMPARE(rig.line.waitingToSend(), 0);
      QVERIFY(sent < flood);
    }
    // What waited for the host never passed the bound by more than the answers to one read.
    QVERIFY2(mostWaiting <= NetLine::kMostWaitingToSend + NetLine::kMostWaitingForTerminal,
             qPrintable(QString::number(mostWaiting)));
  }

  // quorrin-hostsim --telnet negotiates first; the modem answers and only the service's text comes through.
  void callsTheToolSpeakingTelnet() {
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim"),
               {
                   QStringLiteral("--tcp"),
                   QStringLiteral("0"),
                   QStringLiteral("--telnet"),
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
