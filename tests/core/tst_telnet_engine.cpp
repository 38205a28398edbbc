#include "common/test_registry.h"
#include "modem/telnet_engine.h"

#include <QTest>

namespace {

// Carries what each side owes the other until both are quiet.
void pump(TelnetEngine& client, TelnetEngine& server) {
  for (int i = 0; i < 20; ++i) {
    const QByteArray up = client.takeToPeer();
    const QByteArray down = server.takeToPeer();
    if (up.isEmpty() && down.isEmpty()) return;
    server.fromPeer(up);
    client.fromPeer(down);
  }
  QFAIL("the negotiation does not end");
}

QByteArray iac(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes) out += static_cast<char>(b);
  return out;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

}  // namespace

class TestTelnetEngine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void clientAndServerAgree() {
    TelnetEngine client(TelnetEngine::Role::Client);
    TelnetEngine server(TelnetEngine::Role::Server);
    server.start();
    client.start();
    pump(client, server);
    QVERIFY(client.binaryIn() && client.binaryOut() && server.binaryIn() && server.binaryOut());
    QCOMPARE(client.fault(), TelnetEngine::Fault::None);
    QCOMPARE(server.fault(), TelnetEngine::Fault::None);

    const QByteArray data(
        "\xFF\x00\r\xFF\xFF\xFA"
        "A\r\n",
        9);
    client.send(data);
    const QByteArray wire = client.takeToPeer();
    QCOMPARE(wire, QByteArray("\xFF\xFF\x00\r\xFF\xFF\xFF\xFF\xFA"
                              "A\r\n",
                              12));
    server.fromPeer(wire);
    QCOMPARE(server.takeData(), data);
    server.send(data);
    client.fromPeer(server.takeToPeer());
    QCOMPARE(client.takeData(), data);

    client.sendBreak();
    server.fromPeer(client.takeToPeer());
    QVERIFY(server.takeBreak());
    QVERIFY(!server.takeBreak());

    // A NOP (RFC 854) reaches the peer as its two bytes and leaves no data, break or fault there.
    client.sendNop();
    const QByteArray nop = client.takeToPeer();
    QCOMPARE(nop, QByteArray("\xFF\xF1"));
    server.fromPeer(nop);
    QCOMPARE(server.takeData(), QByteArray());
    QVERIFY(!server.takeBreak());
    QCOMPARE(server.fault(), TelnetEngine::Fault::None);
  }

  // What a server asks of the client, byte for byte as RFC 854, 1091 and 1073 have it.
  void clientAnswersAServer_data() {
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("echo") << iac({IAC, WILL, ECHO_}) << iac({IAC, DO, ECHO_});
    QTest::newRow("suppress go-ahead") << iac({IAC, WILL, SGA}) << iac({IAC, DO, SGA});
    QTest::newRow("terminal type") << iac({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE})
                                   << iac({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "xterm-256color" +
                                          iac({IAC, SE});
    QTest::newRow("window size") << iac({IAC, DO, NAWS})
                                 << iac({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE});
    QTest::newRow("an option it does not know")
        << iac({IAC, DO, 39, IAC, WILL, 5}) << iac({IAC, WONT, 39, IAC, DONT, 5});
    QTest::newRow("server will not echo") << iac({IAC, WONT, ECHO_}) << QByteArray();
    // RFC 1143: only a change is answered, so a peer repeating or flapping
    // its requests gets one answer a change.
    QTest::newRow("a request repeated")
        << iac({IAC, DO, BINARY, IAC, DO, BINARY, IAC, WILL, ECHO_, IAC, WILL, ECHO_})
        << iac({IAC, WILL, BINARY, IAC, DO, ECHO_});
    QTest::newRow("flapping") << iac({IAC, DO, SGA, IAC, DONT, SGA, IAC, DONT, SGA, IAC, DO, SGA, IAC, WONT,
                                      SGA, IAC, WONT, SGA})
                              << iac({IAC, WILL, SGA, IAC, WONT, SGA, IAC, WILL, SGA});
    QTest::newRow("switching off what is off")
        << iac({IAC, DONT, BINARY, IAC, WONT, BINARY, IAC, DONT, 39}) << QByteArray();
    QTest::newRow("window size asked again") << iac({IAC, DO, NAWS, IAC, DO, NAWS})
                                             << iac({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE});
    QTest::newRow("terminal type asked without agreement")
        << iac({IAC, SB, TTYPE, 1, IAC, SE, IAC, DONT, TTYPE, IAC, SB, TTYPE, 1, IAC, SE}) << QByteArray();
    // RFC 1123 3.2.1: an option not supported is refused each time it is offered.
    QTest::newRow("an unknown option offered twice")
        << iac({IAC, WILL, 5, IAC, WILL, 5}) << iac({IAC, DONT, 5, IAC, DONT, 5});
  }
  void clientAnswersAServer() {
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, answer);
    TelnetEngine client(TelnetEngine::Role::Client);
    client.setWindowSize(100, 40);
    client.fromPeer(asked);
    QCOMPARE(client.takeToPeer(), answer);
    QCOMPARE(client.takeData(), QByteArray());
  }

  void windowSizeChangeIsToldOnceAgreed() {
    TelnetEngine client(TelnetEngine::Role::Client);
    client.setWindowSize(80, 25);
    QCOMPARE(client.takeToPeer(), QByteArray());
    client.fromPeer(iac({IAC, DO, NAWS}));
    client.takeToPeer();
    client.setWindowSize(300, 25);
    QCOMPARE(client.takeToPeer(), iac({IAC, SB, NAWS, 1, 44, 0, 25, IAC, SE}));
    // A size that did not change is not told again.
    client.setWindowSize(300, 25);
    QCOMPARE(client.takeToPeer(), QByteArray());
    client.setWindowSize(300, 24);
    QCOMPARE(client.takeToPeer(), iac({IAC, SB, NAWS, 1, 44, 0, 24, IAC, SE}));
  }

  // The entry's own type, as it is written (RFC 1091 lets either case stand).
  void terminalTypeAsTold() {
    TelnetEngine client(TelnetEngine::Role::Client);
    client.setTerminalType("vt100");
    client.fromPeer(iac({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE}));
    QCOMPARE(client.takeToPeer(), iac({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "vt100" + iac({IAC, SE}));
  }

  // Without binary mode a lone CR is CR NUL on the wire (RFC 854).
  void networkVirtualTerminalLineEnds() {
    TelnetEngine client(TelnetEngine::Role::Client);
    client.fromPeer(iac({IAC, DONT, BINARY, IAC, WONT, BINARY}));
    client.takeToPeer();
    client.send("A\rB\r\n");
    QCOMPARE(client.takeToPeer(), QByteArray("A\r\0B\r\n", 6));
    client.fromPeer(QByteArray("x\r", 2));
    client.fromPeer(QByteArray("\0y\r\n", 4));
    QCOMPARE(client.takeData(), QByteArray("x\ry\r\n"));
  }
};

QUORRIN_TEST(TestTelnetEngine);
#include "tst_telnet_engine.moc"
