/*
 * Types commands at a simulated Hayes modem and checks its answers, the results of dialling, the
 * hang-up by DTR and the "+++" escape back to command mode. Tests and table rows make their own
 * SimDriver, so settings and calls do not carry over. Time is virtual and moves only in run() and
 * waitFor(), which lets limits be tested to the millisecond. Both also take whatever text has
 * arrived, so what one has read the next no longer sees; several tests use this to clear old
 * output before an exact comparison.
 */
#include "common/test_registry.h"
#include "modem/dial_plan.h"
#include "sim_driver.h"

#include <QTest>

class TestHayesModem : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void commandMode_data();
  void commandMode();
  void dialling_data();
  void dialling();
  void numbersAndNetworks();
  void anyKeyStopsADial();
  void connectTellsTheTerminalSpeed();
  void dtrDrop_data();
  void dtrDrop();
  void escapeAndHangUp();
  void escapeNeedsItsGuardTimes_data();
  void escapeNeedsItsGuardTimes();
  void switchedOffModemHearsNothing();
};

void TestHayesModem::commandMode_data() {
  QTest::addColumn<QByteArray>("typed");
  QTest::addColumn<QByteArray>("answer");
  // With echo on, the typed line comes back first, carriage return included, and the result
  // follows between its own line ends.
  QTest::newRow("reset") << QByteArray("ATE1V1\r") << QByteArray("ATE1V1\r\r\nOK\r\n");
  QTest::newRow("lower case") << QByteArray("ate1v1\r") << QByteArray("ate1v1\r\r\nOK\r\n");
  QTest::newRow("usual letters") << QByteArray("AT E1 V1 Q0 X4 M1 L2 &F &C1 &D2 S0=0 H0 H1\r")
                                 << QByteArray("AT E1 V1 Q0 X4 M1 L2 &F &C1 &D2 S0=0 H0 H1\r\r\nOK\r\n");
  // ATE0 is still echoed because echo was on while it was typed; the AT after it shows only its
  // OK.
  QTest::newRow("echo off") << QByteArray("ATE0\rAT\r") << QByteArray("ATE0\r\r\nOK\r\n\r\nOK\r\n");
  // With V0 a result is a digit and a carriage return: 0 stands for OK and 4 for ERROR.
  QTest::newRow("numeric words") << QByteArray("ATV0\rATJ\r") << QByteArray("ATV0\r0\rATJ\r4\r");
  // Q1 silences its own OK as well, so only the echo is left.
  QTest::newRow("quiet") << QByteArray("ATQ1\rAT\r") << QByteArray("ATQ1\rAT\r");
  // One line can set a register and read it back; the value is padded to three digits, 60 as 060.
  QTest::newRow("register") << QByteArray("ATS7=60S7?\r") << QByteArray("ATS7=60S7?\r\r\n060\r\n\r\nOK\r\n");
  // ATZ itself is not echoed, but the AT after it is: the reset turned echo on again.
  QTest::newRow("Z starts afresh") << QByteArray("ATE0\rATZ\rAT\r")
                                   << QByteArray("ATE0\r\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n");
  QTest::newRow("unknown letter") << QByteArray("ATJ\r") << QByteArray("ATJ\r\r\nERROR\r\n");
  QTest::newRow("dialer set-up")
      << QByteArray("AT&K3&S0N1Y0W1\\N3%C0S95=47S37=0+IFC=2,2;+ES=3,0,2;+DS=3,0;+MS=V34\r")
      << QByteArray("AT&K3&S0N1Y0W1\\N3%C0S95=47S37=0+IFC=2,2;+ES=3,0,2;+DS=3,0;+MS=V34\r\r\nOK\r\n");
  QTest::newRow("extended setting read back")
      << QByteArray("AT+IFC=2,2\rAT+IFC?\r")
      << QByteArray("AT+IFC=2,2\r\r\nOK\r\nAT+IFC?\r\r\n+IFC: 2,2\r\n\r\nOK\r\n");
  // &W stores echo off. ATE1 then turns it on, so ATZ is echoed, and the reset brings the stored
  // E0 back, so the last AT is not.
  QTest::newRow("&W kept for Z") << QByteArray("ATE0&W\rATE1\rATZ\rAT\r")
                                 << QByteArray("ATE0&W\r\r\nOK\r\n\r\nOK\r\nATZ\r\r\nOK\r\n\r\nOK\r\n");
  QTest::newRow("unknown & command") << QByteArray("AT&U\r") << QByteArray("AT&U\r\r\nERROR\r\n");
  // Takes in the values just inside the limits, %E2, \K5 and &Q9; the rows below go one past them
  // and expect ERROR.
  QTest::newRow("error control and break set-up")
      << QByteArray("AT&Q5\rAT%E2\\K5\rAT&Q0%E0\\K0&Q9\r")
      << QByteArray("AT&Q5\r\r\nOK\r\nAT%E2\\K5\r\r\nOK\r\nAT&Q0%E0\\K0&Q9\r\r\nOK\r\n");
  QTest::newRow("&Q out of range") << QByteArray("AT&Q10\r") << QByteArray("AT&Q10\r\r\nERROR\r\n");
  QTest::newRow("%E out of range") << QByteArray("AT%E3\r") << QByteArray("AT%E3\r\r\nERROR\r\n");
  QTest::newRow("\\K out of range") << QByteArray("AT\\K6\r") << QByteArray("AT\\K6\r\r\nERROR\r\n");
  QTest::newRow("&K out of range") << QByteArray("AT&K9\r") << QByteArray("AT&K9\r\r\nERROR\r\n");
  QTest::newRow("\\N out of range") << QByteArray("AT\\N9\r") << QByteArray("AT\\N9\r\r\nERROR\r\n");
  QTest::newRow("unknown extended") << QByteArray("AT+XYZ=1\r") << QByteArray("AT+XYZ=1\r\r\nERROR\r\n");
  // An extended command needs "=" with a value or "?"; the bare name is an error.
  QTest::newRow("extended without value") << QByteArray("AT+IFC\r") << QByteArray("AT+IFC\r\r\nERROR\r\n");
  QTest::newRow("extended, odd value")
      << QByteArray("AT+MS=V34!\r") << QByteArray("AT+MS=V34!\r\r\nERROR\r\n");
  QTest::newRow("value out of range") << QByteArray("ATX5\r") << QByteArray("ATX5\r\r\nERROR\r\n");
  QTest::newRow("register out of range") << QByteArray("ATS300=1\r") << QByteArray("ATS300=1\r\r\nERROR\r\n");
  QTest::newRow("back online without a call") << QByteArray("ATO\r") << QByteArray("ATO\r\r\nERROR\r\n");
  // A line without AT is echoed but gets no result, not even ERROR.
  QTest::newRow("not a command") << QByteArray("Go MAIL\r") << QByteArray("Go MAIL\r");
  // The search for AT skips what stands before it, so pluses left over from an escape do not spoil
  // the ATH0.
  QTest::newRow("noise before AT") << QByteArray("+++ATH0\r") << QByteArray("+++ATH0\r\r\nOK\r\n");
  // The backspace takes the J away, which leaves a plain AT and so OK; the echo still holds all
  // that was typed.
  QTest::newRow("backspace") << QByteArray("ATJ\b\r") << QByteArray("ATJ\b\r\r\nOK\r\n");
}

void TestHayesModem::commandMode() {
  QFETCH(QByteArray, typed);
  QFETCH(QByteArray, answer);
  SimDriver d;
  d.send(typed);
  // Read with no time passing, so the answer must be ready as soon as the line is typed. These are
  // the raw bytes, not yet decoded.
  QCOMPARE(d.session.takeToDte(), answer);
  QVERIFY(!d.session.carrierDetect());
}

// What each test number gives, and how the X setting words a failure.
void TestHayesModem::dialling_data() {
  QTest::addColumn<QByteArray>("command");
  QTest::addColumn<QString>("code");  // as the program's wait for "CONNECT" reports it
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<bool>("inCall");
  const QByteArray connect("\r\nCONNECT 57600\r\n");
  const QByteArray noCarrier("\r\nNO CARRIER\r\n");
  QTest::newRow("answers") << QByteArray("ATTD0120-000-005") << "GD" << connect << true;
  QTest::newRow("pulse") << QByteArray("ATPD0120-000-005") << "GD" << connect << true;
  // X0 leaves the speed out of the CONNECT line.
  QTest::newRow("X0 connect") << QByteArray("ATX0DT0125") << "GD" << QByteArray("\r\nCONNECT\r\n") << true;
  QTest::newRow("busy") << QByteArray("ATTD999-1234") << "BY" << QByteArray("\r\nBUSY\r\n") << false;
  // X2 does not report a busy line as such, so BUSY becomes NO CARRIER; the X3 row below does the
  // same for a missing dial tone.
  QTest::newRow("busy X2") << QByteArray("ATX2DT9991234") << "NC" << noCarrier << false;
  QTest::newRow("no carrier") << QByteArray("ATTD998 1234") << "NC" << noCarrier << false;
  QTest::newRow("no dial tone") << QByteArray("ATTD996,1234") << "ND" << QByteArray("\r\nNO DIAL TONE\r\n")
                                << false;
  QTest::newRow("no dial tone X3") << QByteArray("ATX3DT9961234") << "NC" << noCarrier << false;
  // Nothing arrives in the 60 seconds, so the wait ends with "TO" and an empty text.
  QTest::newRow("never answers") << QByteArray("ATTD997-1234") << "TO" << QByteArray() << false;
  QTest::newRow("no number") << QByteArray("ATTD") << "NC" << noCarrier << false;
  // The carriage return splits this row in two: dialling() makes the call with the first part and
  // tests only the second. The refused dial must leave the call up.
  QTest::newRow("dial in a call") << QByteArray("ATTD0125\rATD0125") << "ER" << QByteArray("\r\nERROR\r\n")
                                  << true;
}

void TestHayesModem::dialling() {
  QFETCH(QByteArray, command);
  QFETCH(QString, code);
  QFETCH(QByteArray, answer);
  QFETCH(bool, inCall);
  SimDriver d;
  // Echo off, with its OK read away, so that lastWait below holds the modem's answer and nothing
  // else.
  d.send("ATE0\r");
  d.receive();
  if (command.contains('\r')) {  // a call first, then the escape back to command mode
    d.send(command.left(command.indexOf('\r') + 1));
    QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 60), QStringLiteral("GD"));
    // A second of silence before and after the pluses makes them an escape; the second run() waits
    // out the later one.
    d.run(1000);
    d.send("+++");
    QVERIFY(d.run(1000).contains(QStringLiteral("OK")));
    command = command.mid(command.indexOf('\r') + 1);
  }
  const qint64 dialled = d.now;
  d.send(command + "\r");
  QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 60), code);
  // waitFor() stops as soon as it finds its word, but the modem's line arrives in one piece, so
  // the whole of it can be compared.
  QCOMPARE(d.lastWait, QString::fromLatin1(answer));
  QCOMPARE(d.session.inCall(), inCall);
  if (code == QStringLiteral("GD")) {
    // Ringing and the handshake take their seconds; pulse digits take longer than tones.
    QVERIFY2(d.now - dialled >= 3000, qPrintable(QString::number(d.now - dialled)));
    // This cuts both ways: a tone dial that takes more than eight seconds fails, and so does a
    // pulse dial that takes eight or less.
    QCOMPARE(d.now - dialled > 8000, command.startsWith("ATPD"));
  }
}

// In these numbers a last digit of 2, 4, 5 or 7 picks the network of that number, while 0, 1 and 8
// fall to 3. Dashes, spaces, commas and letters do not matter.
void TestHayesModem::numbersAndNetworks() {
  for (const auto& [number, road] : {std::pair{"03-5471-0002", 2},
                                     {"0120 000 004", 4},
                                     {"5", 5},
                                     {"11117", 7},
                                     {"03-5471-0001", 3},
                                     {"0000", 3},
                                     {"T0369,W8", 3}}) {
    const DialPlan plan = dialPlan(number);
    QCOMPARE(plan.outcome, DialPlan::Outcome::Answer);
    QCOMPARE(plan.road, road);
  }
  // Without its dash this is 9991, which starts with the busy prefix 999.
  QCOMPARE(dialPlan("99-91").outcome, DialPlan::Outcome::Busy);
  QCOMPARE(dialPlan("1999").outcome, DialPlan::Outcome::Answer);  // the prefix is what counts
  // Only digits are counted: 4 + 3 + 3, without the two dashes.
  QCOMPARE(dialPlan("0120-000-003").digits, 10);
}

void TestHayesModem::anyKeyStopsADial() {
  SimDriver d;
  d.send("ATE0\rATTD0123\r");
  d.run(500);
  // Had the line feed stopped the dial, the run() after it would have swallowed the NO CARRIER and
  // the wait below would end in "TO".
  d.send("\n");  // the line feed after a command's carriage return is no key
  d.run(500);
  d.send(" ");
  QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 60), QStringLiteral("NC"));
  QVERIFY(!d.session.inCall());
}

void TestHayesModem::connectTellsTheTerminalSpeed() {
  SimDriver d;
  d.session.setDteSpeed(9600);
  d.send("ATDT0125\r");
  // The line end is part of the expected text; without it a longer number beginning with 9600
  // would pass as well.
  QCOMPARE(d.waitFor(QStringLiteral("CONNECT 9600\r\n"), 60), QStringLiteral("GD"));
}

void TestHayesModem::dtrDrop_data() {
  QTest::addColumn<QByteArray>("setting");
  QTest::addColumn<int>("offMs");
  QTest::addColumn<bool>("stillInCall");
  QTest::addColumn<QString>("said");
  // S25 is the time DTR must stay off, in hundredths of a second: 5 at first.
  QTest::newRow("a glitch") << QByteArray("AT\r") << 40 << true << QString();
  QTest::newRow("hangs up after S25") << QByteArray("AT\r") << 50 << false << "\r\nNO CARRIER\r\n";
  QTest::newRow("a dialer's half second") << QByteArray("AT\r") << 500 << false << "\r\nNO CARRIER\r\n";
  QTest::newRow("S25 longer") << QByteArray("ATS25=100\r") << 990 << true << QString();
  QTest::newRow("S25 longer, held") << QByteArray("ATS25=100\r") << 1000 << false << "\r\nNO CARRIER\r\n";
  QTest::newRow("&F brings S25 back") << QByteArray("ATS25=100&F\r") << 50 << false << "\r\nNO CARRIER\r\n";
  QTest::newRow("&D0 ignores it") << QByteArray("AT&D0\r") << 2000 << true << QString();
  // The modem goes back to command mode with OK, but the call and the carrier stay.
  QTest::newRow("&D1 to command mode") << QByteArray("AT&D1\r") << 2000 << true << "\r\nOK\r\n";
  QTest::newRow("&D3 resets") << QByteArray("AT&D3\r") << 2000 << false << "\r\nNO CARRIER\r\n";
}

void TestHayesModem::dtrDrop() {
  QFETCH(QByteArray, setting);
  QFETCH(int, offMs);
  QFETCH(bool, stillInCall);
  QFETCH(QString, said);
  SimDriver d;
  // The setting and the dial go out together, so the setting is in force before the call begins.
  // The network reached by 0125 says nothing unasked, which the exact comparisons below rely on.
  d.send(setting + "ATDT0125\r");
  QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 60), QStringLiteral("GD"));
  QVERIFY(d.session.carrierDetect());
  d.session.setDtr(false, d.now);
  QCOMPARE(d.run(offMs), said);
  d.session.setDtr(true, d.now);
  QCOMPARE(d.session.inCall(), stillInCall);
  QCOMPARE(d.session.carrierDetect(), stillInCall);
  // Turning DTR on again brings no late result, and a call that was dropped does not come back.
  QVERIFY(d.run(5000).isEmpty());
}

// The hang-up of a line without DTR: "+++" between guard times, then "ATH0".
void TestHayesModem::escapeAndHangUp() {
  SimDriver d;
  d.send("ATDT0125\r");
  QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 60), QStringLiteral("GD"));
  d.run(1000);
  d.send("+++");
  // The escape counts only after a full second of silence: nothing at 999 ms, OK one millisecond
  // later. The empty text also shows that the pluses were not passed on for the network to echo.
  QVERIFY(d.run(999).isEmpty());
  QCOMPARE(d.run(1), QStringLiteral("\r\nOK\r\n"));
  QVERIFY(d.session.carrierDetect());  // the call is still up in command mode

  d.send("ATO\r");  // and back
  QCOMPARE(d.receive(), QStringLiteral("ATO\r\r\nCONNECT 57600\r\n"));
  // An answer from the network shows that typed text goes to the far side again and is no longer
  // read as commands.
  d.send("C NIF\r");
  QVERIFY(d.run(1000).contains(QStringLiteral("COM")));

  d.run(1000);
  d.send("+++");
  QCOMPARE(d.run(1000), QStringLiteral("\r\nOK\r\n"));
  d.send("ATH0\r");
  // A hang-up by command is answered with OK, not with the NO CARRIER that a DTR drop gives.
  QCOMPARE(d.receive(), QStringLiteral("ATH0\r\r\nOK\r\n"));
  QVERIFY(!d.session.carrierDetect());
  QVERIFY(!d.session.inCall());
}

void TestHayesModem::escapeNeedsItsGuardTimes_data() {
  // Both numbers are milliseconds: the silence before the pluses, and the time from them to the
  // text in "after".
  QTest::addColumn<int>("silenceBefore");
  QTest::addColumn<int>("afterAt");
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QString>("hostGets");
  // Here nothing is typed after the pluses, so there is silence enough behind them; the short
  // silence before is what rules the escape out.
  QTest::newRow("no silence before") << 100 << 100 << QByteArray() << "+++";
  QTest::newRow("a moment short before") << 999 << 100 << QByteArray() << "+++";
  QTest::newRow("typing goes on") << 1000 << 100 << QByteArray("x") << "+++x";
  // One millisecond short of the guard time, the x still turns the pluses back into plain text.
  QTest::newRow("typing a moment short after") << 1000 << 999 << QByteArray("x") << "+++x";
  QTest::newRow("a fourth plus") << 1000 << 100 << QByteArray("+") << "++++";
}

// Pluses that are no escape reach the host as typed (the access network echoes them).
void TestHayesModem::escapeNeedsItsGuardTimes() {
  QFETCH(int, silenceBefore);
  QFETCH(int, afterAt);
  QFETCH(QByteArray, after);
  QFETCH(QString, hostGets);
  SimDriver d;
  d.send("ATDT0123\r");
  QCOMPARE(d.waitFor(QStringLiteral("*"), 60), QStringLiteral("GD"));
  // This key starts the silence that is measured. Its echo is read away by the run() below, so
  // that "got" can begin with the pluses.
  d.send("A");
  d.run(silenceBefore);
  d.send("+++");
  QString got = d.run(afterAt);
  d.send(after);
  // Two seconds are longer than the guard time, so an OK that came late would be caught here.
  got += d.run(2000);
  QVERIFY2(got.startsWith(hostGets), qPrintable(got));
  QVERIFY(!got.contains(QStringLiteral("OK")));
  QVERIFY(d.session.inCall());
}

void TestHayesModem::switchedOffModemHearsNothing() {
  SimDriver d;
  d.session.setModemPowered(false);
  QVERIFY(!d.session.clearToSend());
  d.send("ATE1V1\r");
  // With no answer on its way the wait moves the clock on by five seconds and reports "TO"; no
  // real time passes.
  QCOMPARE(d.waitFor(QStringLiteral("OK"), 5), QStringLiteral("TO"));
  d.session.setModemPowered(true);
  QVERIFY(d.session.clearToSend());
  d.send("ATE1V1\r");
  QCOMPARE(d.waitFor(QStringLiteral("OK"), 5), QStringLiteral("GD"));
}

QUORRIN_TEST(TestHayesModem);
#include "tst_hayes_modem.moc"
