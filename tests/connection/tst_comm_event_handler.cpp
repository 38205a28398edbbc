/*
 * Puts bytes, modem line changes and mouse clicks into a real Comm on a simulated line and checks
 * what CommEventHandler makes of them. Received bytes go to the terminal's screen in each mode
 * tried here, and also to the running capture while the transfer mode is exactly T_RD. Each test
 * builds its own Fixture, changes the flags that the handler shares with it, delivers through the
 * SimLine, and then compares the screen, the panels, the counts and the recorded capture. Received
 * data is waited for with the VTRY_ macros, while lamps and clicks are compared straight after the
 * action.
 */
#include "common/every_cp932_byte.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "connection/comm_event_handler.h"
#include "connection/running_capture.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QMap>
#include <QTest>

#include <memory>

namespace {

// Joins the bytes but keeps every reported count apart, so a test can check both the total and how
// the handler divided it into chunks.
class RecordingCapture final : public RunningCapture {
 public:
  void append(const QByteArray& bytes) override { bytes_ += bytes; }
  void showCount(qint64 bytes) override { counts_.append(bytes); }

  QByteArray bytes_;
  QList<qint64> counts_;
};

// A real component on the simulated modem's line, with the handler given
// flags, a count and panels of its own.
struct Fixture {
  // Members are destroyed in reverse order, so the handler goes before the component it listens
  // to, and both go before this clock.
  VirtualClock clock;
  // Not owned: the unique_ptr goes to the component, and this pointer is null until the line
  // factory has run.
  SimLine* sim = nullptr;
  std::unique_ptr<Comm> comm;
  // Tests change this after the handler is built and expect it to notice, so the handler has to
  // see this very string, not a copy.
  QString transferMode;
  qint64 capturedBytes = 0;
  // Holds the last text set for each panel. A panel that was never set has no entry, which differs
  // from one set to an empty text.
  QMap<int, QString> panels;
  int copies = 0;
  std::unique_ptr<CommEventHandler> handler;

  Fixture() {
    comm = std::make_unique<Comm>(
        [this](int) {
          auto line = std::make_unique<SimLine>(clock);
          sim = line.get();
          return line;
        },
        clock);
    comm->setReceiveNotify(true);
    // A true result from OpenPort means failure. The run is aborted here because a QVERIFY in a
    // constructor would only return and leave the handler null.
    if (comm->OpenPort()) qFatal("the simulated line did not open");
    handler = std::make_unique<CommEventHandler>(
        *comm, CommEventTargets{.transferMode = transferMode,
                                .capturedBytes = capturedBytes,
                                .setPanel = [this](int panel, const QString& text) { panels[panel] = text; },
                                .copySelection = [this] { ++copies; },
                                .bplusRequested = {},
                                .transferChanged = {}});
  }

  // The screen's rows down to the last one holding text, one line each.
  QString screenText() const {
    // Blank rows between texts are kept and only those at the end go: "a", "", "b", "", "" gives
    // "a\n\nb". A blank screen gives an empty string.
    const Screen& screen = comm->terminal().screen();
    QStringList rows;
    for (int row = 0; row < screen.rows(); ++row) rows << rowText(screen, row);
    while (!rows.isEmpty() && rows.constLast().isEmpty()) rows.removeLast();
    return rows.join(u'\n');
  }
};

}  // namespace

class TestCommEventHandler : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void receivedTextReachesTheScreen() {
    Fixture f;
    // The double-byte "あ" (82 A0) is split between two deliveries.
    f.sim->deliverToTerminal(QByteArrayLiteral("Welcome\r\n\x82"));
    VTRY_COMPARE(f.screenText(), QStringLiteral("Welcome"));
    f.sim->deliverToTerminal(QByteArrayLiteral("\xA0\x05 ok"));
    // The ENQ is a control for the screen, so only the text around it shows.
    VTRY_COMPARE(f.screenText(), QStringLiteral("Welcome\nあ ok"));
    // Nothing may stay queued in the component, not even the byte that waited for its second half.
    QCOMPARE(f.comm->PendingCount(), 0);
    QVERIFY(f.panels.isEmpty());
  }

  void runningCaptureTakesTheBytesAsTheyCame_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("captured");
    QTest::newRow("kanji and ASCII") << QStringLiteral("T_RD") << QByteArrayLiteral("\x82\xA0\x41") << true;
    QTest::newRow("line ends and half-width kana")
        << QStringLiteral("T_RD") << QByteArrayLiteral("\x82\xA0\r\n\xB1") << true;
    QTest::newRow("every byte and pair") << QStringLiteral("T_RD") << everyByteAndPair() << true;
    QTest::newRow("no capture") << QString() << QByteArrayLiteral("\x82\xA0\x41") << false;
    QTest::newRow("B Plus send") << QStringLiteral("B_SD") << QByteArrayLiteral("abc") << false;
    QTest::newRow("B Plus receive") << QStringLiteral("B_RD") << QByteArrayLiteral("abc") << false;
    QTest::newRow("not the exact word") << QStringLiteral("t_rd") << QByteArrayLiteral("abc") << false;
  }
  void runningCaptureTakesTheBytesAsTheyCame() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, captured);
    Fixture f;
    RecordingCapture capture;
    f.handler->setRunningCapture(&capture);
    // Set after the handler exists, as a transfer would start in the middle of a connection.
    f.transferMode = mode;
    // Starting from 5 shows that the handler adds to the count and does not restart it: the three
    // bytes 82 A0 41 must give 8.
    f.capturedBytes = 5;
    // Pieces of 7 bytes split double-byte characters between two reads.
    for (qsizetype i = 0; i < bytes.size(); i += 7) f.sim->deliverToTerminal(bytes.mid(i, 7));
    VTRY_COMPARE(f.comm->PendingCount(), 0);
    // Text has to reach the screen in every row, whether or not it is captured.
    VTRY_VERIFY(!f.screenText().isEmpty());
    QCOMPARE(capture.bytes_, captured ? bytes : QByteArray());
    QCOMPARE(f.capturedBytes, 5 + (captured ? bytes.size() : 0));
    // The capture is told the running total, not the size of the last chunk.
    if (captured) QCOMPARE(capture.counts_.constLast(), 5 + bytes.size());
  }

  void captureCountGrowsChunkByChunk() {
    Fixture f;
    RecordingCapture capture;
    f.handler->setRunningCapture(&capture);
    f.transferMode = QStringLiteral("T_RD");
    f.sim->deliverToTerminal(QByteArrayLiteral("\x82\xA0"));
    // Waiting here keeps the deliveries apart; sent together, they could be reported as one count.
    // The totals run 2, then 3 with the lone lead byte, then 7 after A2 and "xyz".
    VTRY_COMPARE(capture.counts_, (QList<qint64>{2}));
    f.sim->deliverToTerminal(QByteArrayLiteral("\x82"));  // a lead byte alone is counted at once
    VTRY_COMPARE(capture.counts_, (QList<qint64>{2, 3}));
    f.sim->deliverToTerminal(QByteArrayLiteral("\xA2xyz"));
    VTRY_COMPARE(capture.counts_, (QList<qint64>{2, 3, 7}));
    QCOMPARE(capture.bytes_, QByteArrayLiteral("\x82\xA0\x82\xA2xyz"));
    VTRY_COMPARE(f.screenText(), QStringLiteral("あいxyz"));

    // The window closed: the count goes on in the main window, nothing is appended.
    f.handler->setRunningCapture(nullptr);
    f.sim->deliverToTerminal(QByteArrayLiteral("end"));
    // The mode is still T_RD, so the three bytes of "end" take the count from 7 to 10 with no
    // capture attached.
    VTRY_COMPARE(f.capturedBytes, qint64(10));
    QCOMPARE(capture.bytes_, QByteArrayLiteral("\x82\xA0\x82\xA2xyz"));
  }

  void lampsFollowTheModemLines() {
    Fixture f;
    f.sim->setModemPowered(false);
    // Comparing the whole map also proves that no other panel was touched. A dark lamp is an empty
    // text, not a missing entry.
    QCOMPARE(f.panels, (QMap<int, QString>{{2, QString()}}));
    f.sim->setModemPowered(true);
    QCOMPARE(f.panels, (QMap<int, QString>{{2, QStringLiteral("CS")}}));
    f.sim->setCarrier(true);
    QCOMPARE(f.panels, (QMap<int, QString>{{2, QStringLiteral("CS")}, {3, QStringLiteral("CD")}}));
    // A lost carrier darkens its lamp and does nothing else.
    f.sim->setCarrier(false);
    QCOMPARE(f.panels, (QMap<int, QString>{{2, QStringLiteral("CS")}, {3, QString()}}));
    QVERIFY(f.comm->PortOpen());
    QCOMPARE(f.copies, 0);
  }

  void rightButtonCopies_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("copies");
    QTest::newRow("right") << Qt::RightButton << 1;
    QTest::newRow("left") << Qt::LeftButton << 0;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
  }
  void rightButtonCopies() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, copies);
    Fixture f;
    // The click goes to the component's own view, so it takes the same route to the handler as a
    // user's click.
    QTest::mouseClick(f.comm->view(), button, Qt::ShiftModifier, QPoint(10, 10));
    QCOMPARE(f.copies, copies);
  }
};

QUORRIN_TEST(TestCommEventHandler);
#include "tst_comm_event_handler.moc"
