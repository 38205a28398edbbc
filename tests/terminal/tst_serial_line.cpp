#include "common/modem_line_port.h"
#include "common/pseudo_terminal.h"
#include "common/test_registry.h"
#include "core/clock.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/ioctl.h>

namespace {

// The port number is ignored, so whatever port the component asks for, it gets this device. The
// path is captured by value because the factory outlives the argument.
LineFactory devices(const QString& path) {
  return [path](int) { return std::make_unique<SerialLine>(path); };
}

}  // namespace

class TestSerialLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void missingDevice();
  void settingsReachTheDevice();
  void oneDeviceOpensOnce();
  void modemWordsStandInForModemLines();
  void modemLineChangesAreWaitedFor();
  void hangUpByEscape();
  void vanishingDeviceClosesThePort();
  void streamArrivesWholeAndInOrder();
  void whatWaitsToGoOutIsCounted();
};

void TestSerialLine::missingDevice() {
  SystemClock clock;
  Comm comm(devices(QStringLiteral("/dev/does-not-exist")), clock);
  const CommResult error = comm.OpenPort();
  // A CommResult tests true when it holds an error, so QVERIFY(!...) on a call in these tests
  // means it succeeded.
  QVERIFY(error);
  QCOMPARE(error->code, int(CommError::PortMissing));
  QVERIFY2(error->detail.contains(QStringLiteral("/dev/does-not-exist")), qPrintable(error->detail));
  QVERIFY(!comm.PortOpen());
}

void TestSerialLine::settingsReachTheDevice() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SystemClock clock;
  Comm comm(devices(pty.slavePath()), clock);
  QVERIFY(!comm.setLineSettings(QStringLiteral("2400,n,8,1")));
  QVERIFY(!comm.OpenPort());
  termios settings = pty.slaveSettings();
  QCOMPARE(cfgetospeed(&settings), speed_t(B2400));
  // One masked comparison checks three settings: eight data bits, with the parity and two-stop-bit
  // flags both clear.
  QCOMPARE(settings.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));

  const CommResult error = comm.setLineSettings(QStringLiteral("2400,n,8,one"));
  QVERIFY(error);
  QCOMPARE(error->code, int(CommError::InvalidProperty));

  // Applied to the open line. The pseudo-terminal keeps eight bits and no
  // parity by itself; speed and stop bits (1.5 taken as 2) still show.
  QVERIFY(!comm.setLineSettings(QStringLiteral("19200,o,7,1.5")));
  QVERIFY(comm.PortOpen());
  settings = pty.slaveSettings();
  QCOMPARE(cfgetospeed(&settings), speed_t(B19200));
  QVERIFY(settings.c_cflag & CSTOPB);
  QCOMPARE(comm.LineSettings(), QStringLiteral("19200,o,7,1.5"));
}

void TestSerialLine::oneDeviceOpensOnce() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  QTemporaryDir dir;
  // A symbolic link gives the same device a second name, so the refusal below cannot rest on
  // comparing path strings.
  const QString alias = dir.filePath(QStringLiteral("modem"));
  QVERIFY(QFile::link(pty.slavePath(), alias));

  SerialLine first(pty.slavePath());
  QVERIFY(!first.open(LineParameters{}));
  for (const QString& name : {pty.slavePath(), alias}) {
    SerialLine second(name);
    const CommResult error = second.open(LineParameters{});
    QVERIFY2(error, qPrintable(name));
    QCOMPARE(error->code, int(CommError::PortUnavailable));
    QVERIFY2(error->detail.contains(QStringLiteral("使用中")), qPrintable(error->detail));
    QVERIFY(!second.isOpen());
  }
  first.close();
  SerialLine third(alias);
  QVERIFY(!third.open(LineParameters{}));
  // The line keeps the name it was given, not the link's target.
  QCOMPARE(third.deviceName(), alias);
}

void TestSerialLine::modemWordsStandInForModemLines() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SystemClock clock;
  Comm comm(devices(pty.slavePath()), clock);
  QList<int> events;
  connect(&comm, &Comm::commEvent, &comm, [&] { events.append(comm.CommEvent()); });
  QVERIFY(!comm.ClearToSend());
  QVERIFY(!comm.OpenPort());
  // A pseudo-terminal has no modem lines, so clear-to-send simply follows the port being open, and
  // the carrier waits for the modem's words.
  QVERIFY(comm.ClearToSend());
  QVERIFY(!comm.CarrierDetect());

  pty.send("ATDT0120\r\r\nCONN");
  // 8 characters of ATDT0120, 3 line-end characters and the 4 of CONN make 15. Waiting for them
  // all ensures that CONNECT really arrives split over two reads.
  QTRY_COMPARE(comm.PendingCount(), 15);
  QVERIFY(!comm.CarrierDetect());
  pty.send("ECT 57600\r\n");
  QTRY_VERIFY(events.contains(Comm::CarrierChanged));
  QVERIFY(comm.CarrierDetect());
  // The words that are watched for stay in the received text.
  QCOMPARE(comm.TakeReceived(), QStringLiteral("ATDT0120\r\r\nCONNECT 57600\r\n"));

  comm.setReceiveNotify(true);
  events.clear();
  pty.send("\r\nNO CARRIER\r\n");
  QTRY_VERIFY(!comm.CarrierDetect());
  // The order matters: the program hears of the waiting data before the carrier change which that
  // data caused.
  QTRY_COMPARE(events, (QList<int>{Comm::DataWaiting, Comm::CarrierChanged}));

  comm.SendText(QStringLiteral("ATZ\r"));
  QCOMPARE(pty.readUntil("ATZ\r"), QByteArray("ATZ\r"));
  comm.ClosePort();
  QVERIFY(!comm.ClearToSend());
}

// A port with modem lines: their changes come from the driver's wait, and
// nothing reads the lines while they stand still.
void TestSerialLine::modemLineChangesAreWaitedFor() {
  constexpr int kLimitMs = 60000;
  ModemLinePort port(TIOCM_CTS | TIOCM_DSR);
  QVERIFY(port.isValid());
  SystemClock clock;
  Comm comm(devices(port.slavePath()), clock);
  QList<int> events;
  connect(&comm, &Comm::commEvent, &comm, [&] { events.append(comm.CommEvent()); });
  QVERIFY(!comm.OpenPort());
  QVERIFY(comm.ClearToSend());
  QVERIFY(!comm.CarrierDetect());
  // The change must come while the line is already waiting in the driver; otherwise the test would
  // not show that the wait notices it.
  QTRY_VERIFY2_WITH_TIMEOUT(port.waiting() == 1, "the line never waited for its modem lines", kLimitMs);

  port.setLines(TIOCM_CTS | TIOCM_DSR | TIOCM_CD);
  QTRY_VERIFY2_WITH_TIMEOUT(comm.CarrierDetect(), "the carrier's rise was not noticed", kLimitMs);
  QTRY_COMPARE_WITH_TIMEOUT(events, QList<int>{Comm::CarrierChanged}, kLimitMs);
  port.setLines(TIOCM_DSR | TIOCM_CD);
  QTRY_VERIFY2_WITH_TIMEOUT(!comm.ClearToSend(), "clear-to-send's fall was not noticed", kLimitMs);
  QTRY_COMPARE_WITH_TIMEOUT(events, (QList<int>{Comm::CarrierChanged, Comm::ClearToSendChanged}), kLimitMs);

  QTRY_VERIFY2_WITH_TIMEOUT(port.waiting() == 1, "the line did not wait again", kLimitMs);
  // Half a second without a change must leave the count of reads as it was; polling would raise
  // it.
  const int reads = port.reads();
  QTest::qWait(500);
  QCOMPARE(port.reads(), reads);

  // Closing ends the wait in the kernel.
  comm.ClosePort();
  // Compared without a retry: the wait must be over by the time ClosePort returns.
  QCOMPARE(port.waiting(), 0);
  // The carrier was still up on the port, so only the closing can have cleared it.
  QVERIFY(!comm.CarrierDetect());
}

// The test plays the modem on the pseudo-terminal's other end.
void TestSerialLine::hangUpByEscape() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SystemClock clock;
  Comm comm(devices(pty.slavePath()), clock);
  QSignalSpy ended(&comm, &Comm::hangUpEnded);
  QVERIFY(!comm.OpenPort());
  pty.send("CONNECT 2400\r\n");
  QTRY_VERIFY(comm.CarrierDetect());

  comm.setDtrLine(false);
  comm.setDtrLine(true);  // the program's hang-up raises DTR again while the escape runs
  QCOMPARE(pty.readUntil("+++"), QByteArray("+++"));
  // Typing before the modem's answer spoils the escape for the modem, so it starts over.
  comm.SendText(QStringLiteral("y"));
  // The typed character goes out first, followed by a whole new escape.
  QCOMPARE(pty.readUntil("+++"), QByteArray("y+++"));
  QTest::qWait(1000);  // the modem's guard time after the escape
  pty.send("\r\nOK\r\n");
  QCOMPARE(pty.readUntil("ATH0\r"), QByteArray("ATH0\r"));
  // Sent is not done: the modem may have taken it for data.
  QVERIFY(comm.CarrierDetect());
  // The modem's echo of the command and its OK confirm the hang-up; only then is it reported as
  // successful.
  pty.send("ATH0\r\r\nOK\r\n");
  QVERIFY(ended.wait(5000));
  QCOMPARE(ended.at(0).at(0).toBool(), true);
  QTRY_VERIFY(!comm.CarrierDetect());
  QTest::qWait(3000);  // nothing more comes once the modem is on hook
  QCOMPARE(pty.readAvailable(), QByteArray());
}

void TestSerialLine::vanishingDeviceClosesThePort() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SystemClock clock;
  const QString path = pty.slavePath();
  Comm comm(devices(path), clock);
  QSignalSpy lost(&comm, &Comm::portLost);
  QVERIFY(!comm.OpenPort());
  comm.setReceiveNotify(true);
  pty.send("last words");
  // All 10 characters must be in before the other end closes, so that the later check is about
  // keeping received text.
  QTRY_COMPARE(comm.PendingCount(), 10);
  pty.closeMaster();
  QVERIFY(lost.wait(5000));
  QCOMPARE(lost.size(), 1);
  QVERIFY(lost.at(0).at(0).toString().contains(path));
  QVERIFY(!comm.PortOpen());
  QVERIFY(!comm.ClearToSend());
  // Text received before the loss can still be taken after the port has closed.
  QCOMPARE(comm.TakeReceived(), QStringLiteral("last words"));
  comm.SendText(QStringLiteral("into the void"));
  QTest::qWait(50);
  // Sending on the lost port must not report the loss a second time.
  QCOMPARE(lost.size(), 1);
}

// The line is read in spaced-out gulps: a burst larger than one read and a
// stream of small pieces arrive byte for byte, in order, and output after a
// quiet spell still comes.
void TestSerialLine::streamArrivesWholeAndInOrder() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SystemClock clock;
  Comm comm(devices(pty.slavePath()), clock);
  QByteArray received;
  // Takes the raw bytes at each event, since the burst holds every byte value and is not valid
  // text.
  connect(&comm, &Comm::commEvent, &comm, [&] { received += comm.TakeReceivedRaw().bytes; });
  QVERIFY(!comm.OpenPort());
  comm.setReceiveNotify(true);

  QByteArray burst;
  // The i / 256 term makes each block of 256 differ from the one before: i = 0 gives 0, while i =
  // 256 gives 1792 + 1, which is 1 in the low byte. A lost or swapped block therefore shows.
  for (int i = 0; i < 6000; ++i) burst += char((i * 7 + i / 256) & 0xff);
  pty.send(burst);
  QByteArray sent = burst;
  for (int i = 0; i < 200; ++i) {
    const QByteArray piece = QByteArray::number(i) + '\x81';
    pty.send(piece);
    sent += piece;
    // Brief pauses let the event loop run, so reads fall between the pieces as well as after them.
    if (i % 20 == 0) QTest::qWait(1);
  }
  QTRY_COMPARE(received.size(), sent.size());
  QCOMPARE(received, sent);

  QTest::qWait(50);
  pty.send("after a pause");
  QTRY_VERIFY(received.endsWith("after a pause"));
}

// What the far end has not read yet waits in the port's buffer and the
// driver's queue: counted until it has gone.
void TestSerialLine::whatWaitsToGoOutIsCounted() {
  PseudoTerminal pty;
  QVERIFY(pty.isValid());
  SerialLine line(pty.slavePath());
  QVERIFY(!line.open(LineParameters{}));
  const QByteArray bytes = QByteArray(256 * 1024, 'x') + "end";
  line.write(bytes);
  QCOMPARE(line.waitingToSend(), bytes.size());
  QCOMPARE(pty.readUntil("end", 10000).size(), bytes.size());
  QTRY_COMPARE(line.waitingToSend(), 0);
  line.close();
}

QUORRIN_TEST(TestSerialLine);
#include "tst_serial_line.moc"
