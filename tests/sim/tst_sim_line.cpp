/*
 * Tests SimLine, the simulated serial line, mostly through the Comm component that a terminal
 * uses. SimComm puts both on one VirtualClock, so dialling, login and pauses pass in program time,
 * not real time. Its factory keeps a plain pointer to the line that Comm owns; with it a test
 * works the modem's power, the carrier and the flood from the far side while it watches text and
 * change events on the near side. The port must be opened before that pointer is used.
 */
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The component on the simulated line, with the line and the far side on one virtual clock.
struct SimComm {
  // The clock, line pointer and power flag stand before comm because its factory uses them; they
  // are also destroyed after it.
  VirtualClock clock;
  // Not owned: the unique_ptr goes to comm. Null until the factory has run.
  SimLine* line = nullptr;
  bool powered = true;
  Comm comm{[this](int) {
              auto made = std::make_unique<SimLine>(clock);
              made->setModemPowered(powered);
              line = made.get();
              return made;
            },
            clock};
  QList<int> events;
  QString got;

  explicit SimComm(bool modemPowered = true) : powered(modemPowered) {
    QObject::connect(&comm, &Comm::commEvent, &comm, [this] { events.append(comm.CommEvent()); });
  }

  // Serves events until the text has come (or two minutes of program time have passed).
  bool waitFor(const QString& text) {
    return clock.runUntil(
        [&] {
          // Takes text before each check, so got holds everything received so far and an earlier
          // match ends the wait at once.
          got += comm.TakeReceived();
          return got.contains(text);
        },
        120'000);
  }
  void pause(int programMs) {
    clock.runFor(programMs);
    got += comm.TakeReceived();
  }
};

}  // namespace

class TestSimLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void madeWithoutArguments();
  void modemPowerIsClearToSend();
  void dtrDropHangsUp();
  void closingThePortHangsUp();
  void carrierKnob();
  void breakReachesTheHost();
  void flood();
};

void TestSimLine::madeWithoutArguments() {
  SimLine line;
  QVERIFY(!line.open(LineParameters{}));
  // Made before the write, so that no signal is missed. This line was given no clock, so the wait
  // runs on the real event loop.
  QSignalSpy ready(&line, &Line::readyRead);
  line.write("AT\r");
  QVERIFY2(ready.wait(10000), "the simulated modem did not answer AT");
  QCOMPARE(line.readAll(), QByteArray("AT\r\r\nOK\r\n"));
  QVERIFY(line.clearToSend());
  QVERIFY(!line.carrierDetect());
}

void TestSimLine::modemPowerIsClearToSend() {
  SimComm t(false);
  QVERIFY(!t.comm.OpenPort());
  QVERIFY(!t.comm.ClearToSend());
  t.comm.SendText(QStringLiteral("ATE1V1\r"));
  t.pause(5000);
  QVERIFY(t.got.isEmpty());

  t.line->setModemPowered(true);
  // Switching the power on raises exactly one event, and the command sent while it was off is not
  // answered later.
  QCOMPARE(t.events, QList<int>{Comm::ClearToSendChanged});
  QVERIFY(t.comm.ClearToSend());
  t.comm.SendText(QStringLiteral("ATE1V1\r"));
  QVERIFY(t.waitFor(QStringLiteral("ATE1V1\r\r\nOK\r\n")));
}

void TestSimLine::dtrDropHangsUp() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.comm.SendText(QStringLiteral("ATTD03-5471-0005\r"));
  QVERIFY(t.waitFor(QStringLiteral("CONNECT 9600\r\n")));  // the port's speed
  QVERIFY(t.comm.CarrierDetect());
  QCOMPARE(t.events, QList<int>{Comm::CarrierChanged});

  t.comm.setDtrLine(false);
  // DTR stays low for two seconds of program time, long enough for the modem to take it as a
  // hang-up.
  t.pause(2000);
  t.comm.setDtrLine(true);
  QVERIFY(t.waitFor(QStringLiteral("NO CARRIER")));
  QVERIFY(!t.comm.CarrierDetect());
  QCOMPARE(t.events, (QList<int>{Comm::CarrierChanged, Comm::CarrierChanged}));
}

void TestSimLine::closingThePortHangsUp() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.line->setCarrier(true);
  QVERIFY(t.comm.CarrierDetect());
  t.comm.ClosePort();
  t.pause(2000);
  QVERIFY(!t.comm.OpenPort());
  QVERIFY(!t.comm.CarrierDetect());
  QVERIFY(!t.line->farSide().inCall());
}

void TestSimLine::carrierKnob() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  // Puts the line in a call at once, without dialling; the host then greets as it does on ROAD3.
  t.line->setCarrier(true);
  QVERIFY(t.comm.CarrierDetect());
  QVERIFY(t.waitFor(QStringLiteral("FENICS-ROAD3\r\n*")));
  t.line->setCarrier(false);
  QVERIFY(!t.comm.CarrierDetect());
  QVERIFY(t.waitFor(QStringLiteral("\r\nNO CARRIER\r\n")));
  QCOMPARE(t.events, (QList<int>{Comm::CarrierChanged, Comm::CarrierChanged}));
}

void TestSimLine::breakReachesTheHost() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.line->setCarrier(true);
  QVERIFY(t.waitFor(QStringLiteral("*")));
  // Sent in one piece: the host must take its answers one line at a time.
  t.comm.SendText(QStringLiteral("C NIF\rSVC\rABC01234\rPASS\r"));
  QVERIFY(t.waitFor(QStringLiteral("＞")));
  // The break comes before the first line of the listing has left.
  t.comm.SendText(QStringLiteral("DOW ALL PROT:NON\r"));
  t.comm.setBreakSignal(true);
  QVERIFY(t.line->breakOn());
  t.comm.setBreakSignal(false);
  QVERIFY(t.waitFor(QStringLiteral("（中断しました）")));
  t.pause(5000);
  // Only after five more seconds without a title is it certain that the listing was discarded, not
  // just delayed.
  QVERIFY(!t.got.contains(QStringLiteral("タイトル")));
}

void TestSimLine::flood() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.line->setCarrier(true);
  t.line->flood(2);
  // The whole flood arrives as it is taken, no more than a bound of it waiting in the component.
  qint64 taken = 0;
  bool bounded = true;
  QVERIFY(t.clock.runUntil(
      [&] {
        // Measured before each take, when the backlog is largest. The flag stays false after a
        // single excess.
        bounded = bounded && t.comm.PendingCount() < 2 * Comm::kMostUntaken;
        taken += t.comm.TakeReceivedRaw().bytes.size();
        // flood(2) stands for 2 MiB, 2097152 bytes.
        return taken >= 2 * 1024 * 1024;
      },
      120'000));
  QVERIFY(bounded);
}

QUORRIN_TEST(TestSimLine);
#include "tst_sim_line.moc"
