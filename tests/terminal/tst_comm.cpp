#include "common/file_bytes.h"
#include "common/file_size_limit.h"
#include "common/recorded_comm.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/emulation/screen_text.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/terminal_view.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The component on the simulated modem's line, on virtual time; records the
// code of every comm event as its handler would read it.
struct SimComm {
  // Declared before comm because comm is constructed with it and the line factory refers to it;
  // members are built in declaration order and destroyed in reverse.
  VirtualClock clock;
  // Not owned: the unique_ptr goes to the component. Null until the first successful OpenPort, and
  // replaced when a later opening makes another line.
  SimLine* sim = nullptr;
  // Port numbers the factory was asked for, one entry per line made, so a test can tell a fresh
  // opening from a repeated OpenPort.
  QList<int> madeFor;
  Comm comm{[this](int port) {
              madeFor.append(port);
              auto line = std::make_unique<SimLine>(clock);
              sim = line.get();
              return line;
            },
            clock};
  QList<int> events;

  SimComm() {
    // The code is read inside the handler, since CommEvent is a property of the component and not
    // an argument of the signal.
    QObject::connect(&comm, &Comm::commEvent, &comm, [this] { events.append(comm.CommEvent()); });
  }

  // Hands bytes to the component the way the modem's line does and lets them arrive.
  void arrive(const QByteArray& bytes) {
    // Delivery alone leaves the bytes in the line; it takes settle to bring them to the component.
    // A test that needs bytes still in transit calls deliverToTerminal itself.
    sim->deliverToTerminal(bytes);
    clock.settle();
  }
};

}  // namespace

class TestComm : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void openAndClosePort();
  void portNumberChoosesTheLine();
  void lineSettings();
  void dataEventsFollowReceiveNotify();
  void lineStateEventsAlwaysCome();
  void discardIncludesWhatTheLineHolds();
  void takeReceivedJoinsSplitCharacter();
  void captureAppendsBytesAsReceived();
  void captureOnDiskWhenTheLineEnds_data();
  void captureOnDiskWhenTheLineEnds();
  void captureFailuresAreReportedOnce();
  void logFolderRemovedWhileOpen_data();
  void logFolderRemovedWhileOpen();
  void sendTextEncodesCp932();
  void dtrAndBreakReachModemLines();
  void paletteAndLook();
  void viewFitsGrid();
  void displayTextAndMouse();
  void receivedTextReachesTheScreen();
  void burstIsShownInSlices();
  void lineIsReadNoFasterThanTaken();
  void lineIsReadNoFasterThanShown();
  void aTransferStartsOnAWholeHeaderOnly_data();
  void aTransferStartsOnAWholeHeaderOnly();
  void enqAsksForBPlusWhereTheCallSays();
  void hostIsAnsweredOnItsOwnCall();
  void hostTitleReachesTheWindow();
  void callEndResetsThePen();
  void hostColumnModeResizesTheLine();
};

void TestComm::openAndClosePort() {
  SimComm t;
  QVERIFY(!t.comm.PortOpen());
  QVERIFY(!t.comm.ClearToSend());
  // CommResult is true when it carries an error, so the negated check means the port opened.
  QVERIFY(!t.comm.OpenPort());
  QVERIFY(t.comm.PortOpen());
  QVERIFY(t.comm.ClearToSend());
  QVERIFY(!t.comm.CarrierDetect());
  SimLine* first = t.sim;
  // Opening an open port succeeds and does nothing: the factory is not called again, so sim still
  // points at the first line.
  QVERIFY(!t.comm.OpenPort());
  QCOMPARE(t.sim, first);
  QCOMPARE(t.comm.DeviceName(), QStringLiteral("simulated-modem"));

  t.comm.ClosePort();
  QVERIFY(!t.comm.PortOpen());
  QVERIFY(!t.comm.ClearToSend());
  // Read through the saved pointer, so this needs the line object to outlive ClosePort.
  QVERIFY(!first->isOpen());
}

void TestComm::portNumberChoosesTheLine() {
  SimComm t;
  t.comm.setPortNumber(5);
  // A number below 1 becomes 1; it does not leave the earlier 5 in place.
  t.comm.setPortNumber(0);
  QCOMPARE(t.comm.PortNumber(), 1);
  QVERIFY(!t.comm.OpenPort());
  t.comm.setPortNumber(3);
  QVERIFY(!t.comm.OpenPort());  // still open on COM1
  t.comm.ClosePort();
  QVERIFY(!t.comm.OpenPort());
  // Three successful OpenPort calls made two lines: the one on the open port made none, and the 3
  // set meanwhile took effect once the port had been closed.
  QCOMPARE(t.madeFor, (QList<int>{1, 3}));

  // A factory may return null for a port that does not exist; OpenPort turns that into
  // PortMissing.
  Comm none([](int) { return std::unique_ptr<Line>(); }, t.clock);
  const CommResult error = none.OpenPort();
  QVERIFY(error);
  QCOMPARE(error->code, int(CommError::PortMissing));
}

void TestComm::lineSettings() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  // Stop bits are missing, so the string is refused as a whole: both the property and the
  // parameters of the open line keep the 9600,n,8,1 they had.
  const CommResult error = t.comm.setLineSettings(QStringLiteral("2400,n,8"));
  QVERIFY(error);
  QCOMPARE(error->code, int(CommError::InvalidProperty));
  QCOMPARE(t.comm.LineSettings(), QStringLiteral("9600,n,8,1"));
  QCOMPARE(t.sim->parameters().speed, 9600);

  // A valid string reaches the line while it is open, without closing and reopening.
  QVERIFY(!t.comm.setLineSettings(QStringLiteral("57600,e,7,1")));
  QCOMPARE(t.comm.LineSettings(), QStringLiteral("57600,e,7,1"));
  QCOMPARE(t.sim->parameters(),
           (LineParameters{57600, LineParameters::Parity::Even, 7, LineParameters::StopBits::One}));
}

void TestComm::dataEventsFollowReceiveNotify() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.comm.setReceiveNotify(true);
  t.arrive("abc");
  t.arrive("de");
  // One event per arrival, even though nobody took the first three bytes. The count goes on
  // growing, 3 + 2 = 5, because an event does not consume anything.
  QCOMPARE(t.events, (QList<int>{Comm::DataWaiting, Comm::DataWaiting}));
  QCOMPARE(t.comm.PendingCount(), 5);

  t.events.clear();
  t.comm.setReceiveNotify(false);
  t.arrive("fgh");
  QVERIFY(t.events.isEmpty());
  QCOMPARE(t.comm.PendingCount(), 8);

  // Switching back on tells about the text still waiting, after the switch itself.
  t.comm.setReceiveNotify(true);
  QVERIFY(t.events.isEmpty());
  VTRY_COMPARE(t.events, QList<int>{Comm::DataWaiting});
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("abcdefgh"));
  QCOMPARE(t.comm.PendingCount(), 0);
}

// Receive notify is left at its default here. Carrier and clear-to-send changes are recorded
// straight after the setter, with no settle in between.
void TestComm::lineStateEventsAlwaysCome() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.sim->setCarrier(true);
  QCOMPARE(t.events, QList<int>{Comm::CarrierChanged});
  QVERIFY(t.comm.CarrierDetect());
  t.sim->setModemPowered(false);
  QCOMPARE(t.events, (QList<int>{Comm::CarrierChanged, Comm::ClearToSendChanged}));
  QVERIFY(!t.comm.ClearToSend());
  t.sim->setModemPowered(true);
  // Power coming back adds exactly one event, for clear to send.
  QCOMPARE(t.events.size(), 3);
  QVERIFY(t.comm.ClearToSend());
}

void TestComm::discardIncludesWhatTheLineHolds() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.arrive("old");
  // No settle after this, so the text is on its way but not yet counted as pending.
  t.sim->deliverToTerminal("still in the line");
  // Only 0 discards. Any other value, such as this 7, leaves the three bytes of "old" alone.
  t.comm.setPendingCount(7);
  QCOMPARE(t.comm.PendingCount(), 3);
  t.comm.setPendingCount(0);
  QCOMPARE(t.comm.PendingCount(), 0);
  // Gives the text that was in the line its chance to arrive; without this step the test would
  // pass even if the discard had missed it.
  t.clock.settle();
  QCOMPARE(t.comm.PendingCount(), 0);
  t.arrive("new");
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("new"));
}

void TestComm::takeReceivedJoinsSplitCharacter() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.arrive("ID:\x82");
  // Pending is counted in bytes: three letters and a lead byte make 4. The text taken has three
  // characters, as the lead byte waits for its second half.
  QCOMPARE(t.comm.PendingCount(), 4);
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("ID:"));
  // The first byte completes 82 A0, which is あ; the 81 is a new lead byte and is held until 60
  // arrives to make ～.
  t.arrive("\xa0\x81");
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("あ"));
  t.arrive("\x60\r\n");
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("～\r\n"));

  // A lead byte thrown away with the rest does not spoil what follows.
  t.arrive("\x82");
  t.comm.setPendingCount(0);
  // If the 82 survived the discard, it would pair with the O (4F) and the text would read "０K".
  t.arrive("OK");
  QCOMPARE(t.comm.TakeReceived(), QStringLiteral("OK"));
}

void TestComm::captureAppendsBytesAsReceived() {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("F240101.log"));
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  QVERIFY(t.comm.setCaptureFileName(log));
  QCOMPARE(t.comm.CaptureFileName(), log);

  // The length is given because the data contains a zero byte, where a plain C string would end: 2
  // + 2 + 3 + 1 + 4 = 12 bytes.
  const QByteArray first("\x82\xa0\r\nabc\0\x1b[2J", 12);
  t.arrive(first);
  VTRY_COMPARE(fileBytes(log), first);  // on disk while the capture is still open
  t.comm.TakeReceived();

  // An empty name ends the capture; bytes that arrive afterwards are not written.
  QVERIFY(t.comm.setCaptureFileName(QString()));
  QVERIFY(t.comm.CaptureFileName().isEmpty());
  t.arrive("not recorded");

  // Naming the same file again appends to it. The character split over the next two arrivals must
  // land in the log as its raw bytes 81 60, since the log is not decoded.
  QVERIFY(t.comm.setCaptureFileName(log));
  t.arrive("\x81");
  t.arrive("\x60 more");
  VTRY_COMPARE(fileBytes(log), first + QByteArray("\x81\x60 more"));

  // A failed change of file leaves the running capture as it was, so the next byte still goes to
  // the old log.
  QVERIFY(!t.comm.setCaptureFileName(dir.filePath(QStringLiteral("no/such/folder.log"))));
  QCOMPARE(t.comm.CaptureFileName(), log);
  t.arrive("!");
  VTRY_COMPARE(fileBytes(log), first + QByteArray("\x81\x60 more!"));
}

void TestComm::captureOnDiskWhenTheLineEnds_data() {
  QTest::addColumn<int>("how");
  // The number selects the way the capture or line is ended in the switch below.
  QTest::newRow("capture ended") << 0;
  QTest::newRow("carrier lost") << 1;
  QTest::newRow("port closed") << 2;
}

void TestComm::captureOnDiskWhenTheLineEnds() {
  QFETCH(int, how);
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("F240101.log"));
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.sim->setCarrier(true);
  QVERIFY(t.comm.setCaptureFileName(log));
  t.arrive("last words\r\n");
  switch (how) {
    case 0:
      QVERIFY(t.comm.setCaptureFileName(QString()));
      break;
    case 1:
      t.sim->setCarrier(false);
      break;
    default:
      t.comm.ClosePort();
      break;
  }
  // Compared at once, without retrying: each of the three endings must have the data in the file
  // by the time its call returns.
  QCOMPARE(fileBytes(log), QByteArray("last words\r\n"));
}

void TestComm::captureFailuresAreReportedOnce() {
  QTemporaryDir dir;
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  QSignalSpy failures(&t.comm, &Comm::captureFailed);

  // A log folder that is gone: the run keeps the name and says so once.
  const QString missing = dir.filePath(QStringLiteral("LOG/F240101.log"));
  QVERIFY(!t.comm.setCaptureFileName(missing));
  // With no earlier capture to fall back on, the name that failed is kept, unlike a failed change
  // during a running capture.
  QCOMPARE(t.comm.CaptureFileName(), missing);
  QVERIFY(!t.comm.setCaptureFileName(missing));
  t.arrive("lost");
  // Two refused attempts and an arrival with nowhere to go still give one signal, which carries
  // the file name and a message.
  QCOMPARE(failures.size(), 1);
  QCOMPARE(failures.at(0).at(0).toString(), missing);
  QVERIFY(!failures.at(0).at(1).toString().isEmpty());

  // A disk that fills up while the log is written.
  SimComm u;
  QVERIFY(!u.comm.OpenPort());
  QSignalSpy full(&u.comm, &Comm::captureFailed);
  const QString log = dir.filePath(QStringLiteral("F240102.log"));
  QVERIFY(u.comm.setCaptureFileName(log));
  {
    // The limit holds for this block. The 21 bytes of the first text exceed it, so writing fails
    // part-way.
    const FileSizeLimit limit(8);
    u.arrive("more than eight bytes");
    VTRY_COMPARE(full.size(), 1);
    u.arrive("and more");
    // Closing happens while the limit still applies, so whatever the close tries to write must not
    // lead to a second report.
    u.comm.ClosePort();
  }
  QCOMPARE(full.size(), 1);
  QCOMPARE(full.at(0).at(0).toString(), log);
  QVERIFY(!full.at(0).at(1).toString().isEmpty());
}

// The log's folder removed while the log is open: the file comes back under
// its name with all it held, earlier runs' text included, and the log goes on
// there; where the folder cannot be made again, that is a failure reported.
void TestComm::logFolderRemovedWhileOpen_data() {
  QTest::addColumn<bool>("fileInTheWay");
  QTest::newRow("folder removed") << false;
  QTest::newRow("a file where the folder was") << true;
}

void TestComm::logFolderRemovedWhileOpen() {
  QFETCH(bool, fileInTheWay);
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("LOG"));
  const QString log = folder + QStringLiteral("/F240101.log");
  // The folder and a 12-byte log from an earlier run are set up first; the inner block closes that
  // file before the capture opens it.
  QVERIFY(QDir().mkpath(folder));
  {
    QFile earlier(log);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier run\n") == 12);
  }
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  QSignalSpy remade(&t.comm, &Comm::captureRemade);
  QSignalSpy failed(&t.comm, &Comm::captureFailed);
  QVERIFY(t.comm.setCaptureFileName(log));
  // The length the file had when the capture began, which marks where this run's text starts.
  QCOMPARE(t.comm.CaptureStartLength(), 12);
  t.arrive("before\r\n");
  QVERIFY(QDir(folder).removeRecursively());
  if (fileInTheWay) {
    // An ordinary file under the folder's name keeps the folder from being made again.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
  }
  t.arrive("after\r\n");
  if (fileInTheWay) {
    VTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), log);
    QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("削除")));
    QVERIFY(remade.isEmpty());
    return;
  }
  VTRY_COMPARE(remade.size(), 1);
  QCOMPARE(remade.at(0).at(0).toString(), log);
  t.arrive("later\r\n");
  // Ending the capture gets the remaining bytes to disk, so the file can be compared without
  // waiting.
  QVERIFY(t.comm.setCaptureFileName(QString()));
  QCOMPARE(fileBytes(log), QByteArray("earlier run\nbefore\r\nafter\r\nlater\r\n"));
  // Remaking the file does not move the start mark: it stays at the 12 bytes of the earlier run
  // and does not count text written back.
  QCOMPARE(t.comm.CaptureStartLength(), 12);
  QCOMPARE(remade.size(), 1);
  QVERIFY(failed.isEmpty());
}

void TestComm::sendTextEncodesCp932() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  QByteArray sent;
  QObject::connect(t.sim, &SimLine::written, [&](const QByteArray& bytes) { sent += bytes; });

  // The fullwidth tilde and the wave dash U+301C are different characters but share the code 81
  // 60.
  t.comm.SendText(QStringLiteral("あ～\u301C"));
  QCOMPARE(sent, QByteArray("\x82\xa0\x81\x60\x81\x60"));
  sent.clear();
  // The emoji has no CP932 code and is dropped with nothing put in its place; the text around it
  // is still sent.
  t.comm.SendText(QStringLiteral("Go \U0001F600MAIL\r"));
  QCOMPARE(sent, QByteArray("Go MAIL\r"));
  sent.clear();
  // SendBytes does no encoding, so even a lone lead byte goes out unchanged.
  t.comm.SendBytes(QByteArray("\x05\x82", 2));
  QCOMPARE(sent, QByteArray("\x05\x82", 2));
}

void TestComm::dtrAndBreakReachModemLines() {
  SimComm t;
  t.comm.setDtrLine(false);
  QVERIFY(!t.comm.OpenPort());
  QVERIFY(!t.sim->dtr());  // a DTR already off is applied at opening
  t.comm.setDtrLine(true);
  QVERIFY(t.sim->dtr());

  QByteArray sent;
  QObject::connect(t.sim, &SimLine::written, [&](const QByteArray& bytes) { sent += bytes; });
  t.comm.setDtrLine(false);
  QVERIFY(!t.sim->dtr());
  QVERIFY(!t.comm.DtrLine());
  // Lets virtual time pass so that an escape sent after a delay would show up in the recorded
  // bytes.
  t.clock.runFor(3000);
  QVERIFY2(sent.isEmpty(), "a line that can drop DTR needs no escape");

  t.comm.setBreakSignal(true);
  QVERIFY(t.sim->breakOn());
  QVERIFY(t.comm.BreakSignal());
  t.comm.setBreakSignal(false);
  QVERIFY(!t.sim->breakOn());
}

void TestComm::paletteAndLook() {
  QCOMPARE(Comm::paletteColour(0), QColor(0, 0, 0));
  QCOMPARE(Comm::paletteColour(1), QColor(0, 0, 128));
  QCOMPARE(Comm::paletteColour(6), QColor(128, 128, 0));
  // Entry 7 is the lighter grey and 8 the darker one, so the bright half does not simply start
  // brighter than the dark half ends.
  QCOMPARE(Comm::paletteColour(7), QColor(192, 192, 192));
  QCOMPARE(Comm::paletteColour(8), QColor(128, 128, 128));
  QCOMPARE(Comm::paletteColour(14), QColor(255, 255, 0));
  QCOMPARE(Comm::paletteColour(15), QColor(255, 255, 255));
  QVERIFY(!Comm::paletteColour(16).isValid());

  SimComm t;
  t.comm.setTextColour(14);
  t.comm.setBackColour(1);
  // Out-of-range colours and a zero font size are ignored, leaving the earlier values: 14, 1 and
  // 12 points.
  t.comm.setTextColour(16);
  t.comm.setBackColour(-1);
  QCOMPARE(t.comm.TextColour(), 14);
  QCOMPARE(t.comm.BackColour(), 1);
  t.comm.setFontSize(0);
  QCOMPARE(t.comm.FontSize(), 12.0);
}

void TestComm::viewFitsGrid() {
  SimComm t;
  auto* view = qobject_cast<TerminalView*>(t.comm.view());
  QVERIFY(view);
  // The view is handed out without a parent; whoever shows it places it in a window.
  QVERIFY(!view->parent());
  t.comm.setFontName(QStringLiteral("Monospace"));
  t.comm.setFontSize(12);
  t.comm.setRows(24);
  t.comm.setColumns(80);
  t.comm.setFitToGrid(true);
  const QSize cell = view->cellSize();
  QVERIFY(cell.width() >= 1 && cell.height() >= 1);
  // Width is columns times cell width plus a margin on both sides and the scroll bar; a cell 8
  // wide would give 640 before those extras. Height has the margins alone.
  const QSize grid(80 * cell.width() + 2 * TerminalView::kMargin + view->scrollBarWidth(),
                   24 * cell.height() + 2 * TerminalView::kMargin);
  // Equal minimum and maximum fix the widget at the grid's size.
  QCOMPARE(view->minimumSize(), grid);
  QCOMPARE(view->maximumSize(), grid);

  t.comm.setFontSize(24);  // a larger font makes a larger grid at once
  QVERIFY(view->minimumSize().width() > grid.width());
  QCOMPARE(view->minimumSize(), view->maximumSize());

  t.comm.setFitToGrid(false);
  QVERIFY(view->minimumSize().width() < grid.width());
  // Leaving fit-to-grid has to lift the maximum as well as lower the minimum, or the resize below
  // would be clamped.
  QCOMPARE(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  view->resize(300, 200);
  QCOMPARE(view->size(), QSize(300, 200));
}

void TestComm::displayTextAndMouse() {
  SimComm t;
  const Screen& screen = t.comm.terminal().screen();
  t.comm.setRows(4);
  t.comm.DisplayText(QStringLiteral("Ｎｉｆｔｙ\r"));
  // Sequences may be cut between calls: the line feed belongs to the carriage return before it,
  // and the final escape is finished by the next call's "m". "three" overwrites the five cells of
  // "line ", which leaves "threetwo".
  t.comm.DisplayText(QStringLiteral("\n\x1b[1;33mline two\rthree\x1b["));
  t.comm.DisplayText(QStringLiteral("m\x1b[4;3Hfour"));
  QCOMPARE(rowText(screen, 0), QStringLiteral("Ｎｉｆｔｙ"));
  QCOMPARE(rowText(screen, 1), QStringLiteral("threetwo"));
  QCOMPARE(rowText(screen, 3), QStringLiteral("  four"));
  // Colours are stored in palette order, not escape order: 33 is yellow, 3 in the escape's
  // numbering and 6 in paletteColour.
  QCOMPARE(int(screen.row(1)[0].fg), 6);
  QCOMPARE(int(screen.row(1)[0].attributes), int(kBold));
  QCOMPARE(int(screen.row(3)[2].fg), int(kDefaultColour));

  t.comm.ClearScreen();
  for (int row = 0; row < 4; ++row) QCOMPARE(rowText(screen, row), QString());
  QCOMPARE(t.comm.terminal().state().cursorRow(), 0);
  QCOMPARE(t.comm.terminal().state().cursorColumn(), 0);
  QCOMPARE(t.comm.SelectionLength(), 0);
  QVERIFY(t.comm.SelectedText().isEmpty());

  QSignalSpy mouse(&t.comm, &Comm::mouseButton);
  auto* view = t.comm.view();
  view->resize(200, 100);
  QTest::mouseClick(view, Qt::RightButton, Qt::ControlModifier, QPoint(30, 40));
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(5, 6));
  QCOMPARE(mouse.size(), 2);
  // Arguments are button, modifiers, x and y. Right is 2 and Control 2; in the next click left is
  // 1, and Shift 1 plus Alt 4 gives 5.
  QCOMPARE(mouse.at(0), (QList<QVariant>{2, 2, 30, 40}));
  QCOMPARE(mouse.at(1), (QList<QVariant>{1, 5, 5, 6}));
}

// The program's shape: the comm event's handler shows what TakeReceived gives.
void TestComm::receivedTextReachesTheScreen() {
  SimComm t;
  QVERIFY(!t.comm.OpenPort());
  t.comm.setReceiveNotify(true);
  QObject::connect(&t.comm, &Comm::commEvent, &t.comm, [&t] { t.comm.DisplayText(t.comm.TakeReceived()); });
  // The arrivals are cut inside あ and then inside the colour sequence, so the decoder and the
  // terminal must each carry state from one event to the next.
  t.arrive("\x1b[2J\x1b[1;5H\x82");
  t.arrive("\xa0\x1b[3");
  t.arrive("1m\x84\x9f!");
  const Screen& screen = t.comm.terminal().screen();
  QCOMPARE(rowText(screen, 0), QStringLiteral("    あ─!"));
  // The cursor started in column index 4 and あ fills two cells, so the line character begins at
  // index 6; it is two cells wide as well.
  QCOMPARE(screen.row(0)[6].half, CellHalf::Left);
  QCOMPARE(int(screen.row(0)[6].fg), 4);
  QCOMPARE(t.comm.PendingCount(), 0);
}

// A burst is shown a slice at a time with the event loop served between
// slices; what comes after it, text or a clear, keeps its place in the order.
void TestComm::burstIsShownInSlices() {
  SimComm t;
  const Screen& screen = t.comm.terminal().screen();
  QString burst;
  for (int i = 0; i < 30000; ++i) burst += QStringLiteral("line %1\r\n").arg(i);
  burst += QStringLiteral("END");
  t.comm.DisplayText(burst);
  // Queued behind the unfinished burst. Jumping ahead would put the star on a line that scrolls
  // away; in its place it overwrites the "l" of the final top row.
  t.comm.DisplayText(QStringLiteral("\x1b[H*"));
  bool servedBetween = false;
  // Fires when the event loop first gets a turn; finding END not yet on the last row proves that
  // the loop ran before the burst was finished.
  QTimer::singleShot(0, &t.comm,
                     [&] { servedBetween = rowText(screen, screen.rows() - 1) != QStringLiteral("END"); });
  QVERIFY(rowText(screen, screen.rows() - 1) != QStringLiteral("END"));
  VTRY_COMPARE(rowText(screen, screen.rows() - 1), QStringLiteral("END"));
  QVERIFY(servedBetween);
  QCOMPARE(rowText(screen, 0), QStringLiteral("*ine 29976"));

  t.comm.DisplayText(burst);
  t.comm.ClearScreen();
  QCOMPARE(rowText(screen, screen.rows() - 1), QString());
  t.clock.settle();
  for (int row = 0; row < screen.rows(); ++row) QCOMPARE(rowText(screen, row), QString());
  // The history ends with the line just above the final screen, so the whole burst went through
  // before the clear, and no remainder turns up after it.
  QCOMPARE(lineText(screen.line(screen.history().size() - 1)).text, QStringLiteral("line 29975"));
}

// What nobody takes stays in the line: the component holds a bounded amount,
// and reads on as it is taken; the log gets every byte once read.
void TestComm::lineIsReadNoFasterThanTaken() {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("F240101.log"));
  RecordedComm t;
  QVERIFY(t.comm.setCaptureFileName(log));
  QByteArray all;
  // Numbered lines make a lost, repeated or misplaced chunk visible in the comparison.
  for (int i = 0; all.size() < 1024 * 1024; ++i) all += QByteArray::number(i) + "\r\n";
  constexpr qsizetype kChunk = 16 * 1024;
  for (qsizetype at = 0; at < all.size(); at += kChunk) t.line->deliver(all.mid(at, kChunk));
  QVERIFY(t.comm.PendingCount() >= Comm::kMostUntaken);
  // The limit is checked between reads, so the last chunk may carry the count past it, by less
  // than one chunk.
  QVERIFY(t.comm.PendingCount() < Comm::kMostUntaken + kChunk);
  QCOMPARE(t.comm.PendingCount() + t.line->waiting(), all.size());

  QByteArray taken = t.comm.TakeReceivedRaw().bytes;
  // Taking frees the room that lets reading resume. A single take is enough here because the rest
  // fits within the limit; it then needs the second take below.
  VTRY_COMPARE(t.line->waiting(), 0);
  taken += t.comm.TakeReceivedRaw().bytes;
  QVERIFY(taken == all);
  QVERIFY(t.comm.setCaptureFileName(QString()));
  QVERIFY(fileBytes(log) == all);
}

// With the program's handler showing all it takes, the line is read no
// faster than the screen shows it, and all of it reaches the screen.
void TestComm::lineIsReadNoFasterThanShown() {
  RecordedComm t;
  t.comm.setReceiveNotify(true);
  QObject::connect(&t.comm, &Comm::commEvent, &t.comm, [&t] { t.comm.DisplayText(t.comm.TakeReceived()); });
  QByteArray all;
  for (int i = 0; all.size() < 1024 * 1024; ++i) all += "line " + QByteArray::number(i) + "\r\n";
  all += "END";
  constexpr qsizetype kChunk = 256 * 1024;
  for (qsizetype at = 0; at < all.size(); at += kChunk) {
    t.line->deliver(all.mid(at, kChunk));
    // Checked after each delivery, as a later one could hide a brief overshoot. At most one 256
    // KiB chunk may run past the limit.
    QVERIFY(t.comm.UnshownCount() < Comm::kMostUnshown + kChunk);
  }
  // Proves that reading was really held back; otherwise the bound above might hold just because
  // the data was small.
  QVERIFY(t.line->waiting() > 0);
  const Screen& screen = t.comm.terminal().screen();
  VTRY_COMPARE_WITH_TIMEOUT(rowText(screen, screen.rows() - 1), QStringLiteral("END"), 600'000);
  QCOMPARE(t.line->waiting(), 0);
  QCOMPARE(t.comm.UnshownCount(), 0);
}

// Host text that holds what looks like a ZMODEM start reaches the screen
// whole, at once or, when its start came at the end of a read, once the rest
// says it is none; only a whole header with a good CRC is heard.
void TestComm::aTransferStartsOnAWholeHeaderOnly_data() {
  QTest::addColumn<QList<QByteArray>>("reads");
  QTest::addColumn<bool>("heard");
  const QByteArray zdle(1, '\x18');
  QTest::newRow("the start, then text") << QList<QByteArray>{"say **" + zdle + "B00 and more\r\n"} << false;
  QTest::newRow("the start at a read's end, then text")
      << QList<QByteArray>{"say **" + zdle + "B00", " and more\r\n"} << false;
  QTest::newRow("the start, then nothing") << QList<QByteArray>{"say **" + zdle + "B00"} << false;
  QTest::newRow("a prompt's star") << QList<QByteArray>{"\r\n*"} << false;
  QTest::newRow("a wrong CRC") << QList<QByteArray>{"**" + zdle + "B0000000000ffff\r\x8a"} << false;
  QTest::newRow("sz's start in two reads")
      << QList<QByteArray>{"rz\r**" + zdle + "B000000", "00000000\r\x8a\x11"} << true;
}

void TestComm::aTransferStartsOnAWholeHeaderOnly() {
  QFETCH(QList<QByteArray>, reads);
  QFETCH(bool, heard);
  RecordedComm t;
  QSignalSpy zmodem(&t.comm, &Comm::zmodemHeard);
  QByteArray all;
  for (const QByteArray& read : reads) {
    t.line->deliver(read);
    all += read;
  }
  t.clock.runFor(1000);
  QCOMPARE(zmodem.size(), heard ? 1 : 0);
  // No tool was started here: what came is the screen's, every byte of it.
  QCOMPARE(t.comm.TakeReceivedRaw().bytes, all);
}

// ENQ opens B Plus on the service's call and on a host's that asks for it;
// from other hosts it is a control like any.
void TestComm::enqAsksForBPlusWhereTheCallSays() {
  RecordedComm t;
  t.line->deliver("ready\x05");
  QVERIFY(t.comm.TakeReceivedRaw().bplusAsked);
  t.line->setCarrier(false);
  t.line->profile = TerminalProfile{.kind = TerminalKind::Xterm, .startsBPlus = false};
  t.line->setCarrier(true);
  t.line->deliver(
      "binary\x05"
      "data");
  QVERIFY(!t.comm.TakeReceivedRaw().bplusAsked);
  t.line->setCarrier(false);
  t.line->profile.startsBPlus = true;
  t.line->setCarrier(true);
  t.line->deliver("\x05");
  QVERIFY(t.comm.TakeReceivedRaw().bplusAsked);
}

namespace {

// A host's call coming up on the recording line: an xterm-class terminal, UTF-8.
void hostCallUp(RecordedComm& t) {
  t.line->setCarrier(false);
  t.line->profile = {TerminalKind::Xterm, true};
  t.line->text = {TextEncoding::Utf8, false};
  t.line->setCarrier(true);
  t.clearWritten();
}

}  // namespace

// A host's requests are answered on its own call's line while the call is up;
// the service's terminal, and the modem's words after the call, get no answer.
void TestComm::hostIsAnsweredOnItsOwnCall() {
  RecordedComm t;
  t.comm.DisplayText(QStringLiteral("\x1b[6n\x1b[c"));
  QCOMPARE(t.written(), QByteArray());

  hostCallUp(t);
  QVERIFY(t.comm.terminalProfile().xterm());
  t.comm.DisplayText(QStringLiteral("ab\x1b[6n\x1b[c"));
  QCOMPARE(t.written(), QByteArray("\x1b[1;3R\x1b[?1;2c"));

  // A request still waiting to be shown when the carrier goes is shown then, and not answered.
  t.clearWritten();
  t.comm.DisplayText(QString(Comm::kMostUnshown, u'x') + QStringLiteral("\x1b[5n"));
  QVERIFY(t.comm.UnshownCount() > 0);
  t.line->setCarrier(false);
  QCOMPARE(t.comm.UnshownCount(), 0);
  t.comm.DisplayText(QStringLiteral("\r\nNO CARRIER\r\n\x1b[5n"));
  t.clock.settle();
  QCOMPARE(t.written(), QByteArray());
  QVERIFY(!t.comm.terminalProfile().xterm());
}

void TestComm::hostTitleReachesTheWindow() {
  RecordedComm t;
  QSignalSpy titles(&t.comm, &Comm::hostTitleChanged);
  t.comm.DisplayText(QStringLiteral("\x1b]2;service\x07"));
  QCOMPARE(titles.size(), 0);
  hostCallUp(t);
  t.comm.DisplayText(QStringLiteral("\x1b]0;vi \x1b\\\x1b]2;user@host: ~\x01\x7f/src\x07"));
  QCOMPARE(titles.size(), 1);
  QCOMPARE(titles.last().at(0).toString(), QStringLiteral("user@host: ~/src"));
  t.line->setCarrier(false);
  QCOMPARE(titles.size(), 2);
  QCOMPARE(titles.last().at(0).toString(), QString());
}

// The modem's words after a call are in the default colours, whatever the host left set.
void TestComm::callEndResetsThePen() {
  RecordedComm t;
  const Screen& screen = t.comm.terminal().screen();
  t.comm.DisplayText(QStringLiteral("\x1b[1;31mgoodbye\r\n"));
  t.line->setCarrier(false);
  t.comm.DisplayText(QStringLiteral("NO CARRIER\r\nATDT"));
  QCOMPARE(int(screen.row(0)[0].fg), 4);
  QCOMPARE(int(screen.row(1)[0].fg), int(kDefaultColour));
  QCOMPARE(int(screen.row(2)[0].fg), int(kDefaultColour));
  QCOMPARE(int(screen.row(2)[0].attributes), 0);
}

// A host that allowed 132 columns and took them has the line's window follow;
// the grid is the component's own again once the call ends.
void TestComm::hostColumnModeResizesTheLine() {
  RecordedComm t;
  t.comm.setRows(24);
  t.comm.setColumns(100);
  hostCallUp(t);
  QSignalSpy moved(qobject_cast<TerminalView*>(t.comm.view()), &TerminalView::pageMoved);
  t.comm.DisplayText(QStringLiteral("\x1b[?3h"));
  QCOMPARE(t.comm.terminal().screen().columns(), 100);
  t.comm.DisplayText(QStringLiteral("\x1b[?40h\x1b[?3h"));
  QCOMPARE(t.comm.terminal().screen().columns(), 132);
  QCOMPARE(t.line->windowSizes.last(), QSize(132, 24));
  QCOMPARE(moved.size(), 1);
  t.line->setCarrier(false);
  QCOMPARE(t.comm.terminal().screen().columns(), 100);
  QCOMPARE(t.line->windowSizes.last(), QSize(100, 24));
  QCOMPARE(t.comm.Columns(), 100);
}

QUORRIN_TEST(TestComm);
#include "tst_comm.moc"
