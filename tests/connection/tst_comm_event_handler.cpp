#include "common/test_registry.h"
#include "connection/comm_event_handler.h"
#include "connection/running_capture.h"
#include "platform/clock.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/emulation/screen_text.h"
#include "terminal/emulation/terminal.h"

#include <QMap>
#include <QTest>

#include <memory>

namespace {

class RecordingCapture final : public RunningCapture {
 public:
  void append(const QString& text) override { text_ += text; }
  void showCount(qint64 bytes) override { counts_.append(bytes); }

  QString text_;
  QList<qint64> counts_;
};

// A real component on the simulated modem's line, with the handler given
// flags, a count and panels of its own.
struct Fixture {
  SystemClock clock{50.0};
  SimLine* sim = nullptr;
  std::unique_ptr<Comm> comm;
  QString transferMode;
  qint64 capturedBytes = 0;
  QMap<int, QString> panels;
  int copies = 0;
  std::unique_ptr<CommEventHandler> handler;

  Fixture() {
    comm = std::make_unique<Comm>(
        [this](int) {
          auto line = std::make_unique<SimLine>();
          sim = line.get();
          return line;
        },
        clock);
    comm->setReceiveNotify(true);
    if (comm->OpenPort()) qFatal("the simulated line did not open");
    handler = std::make_unique<CommEventHandler>(
        *comm, CommEventTargets{transferMode, capturedBytes,
                                [this](int panel, const QString& text) { panels[panel] = text; },
                                [this] { ++copies; }, {}, {}});
  }

  // The screen's rows down to the last one holding text, one line each.
  QString screenText() const {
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
    QTRY_COMPARE(f.screenText(), QStringLiteral("Welcome"));
    f.sim->deliverToTerminal(QByteArrayLiteral("\xA0\x05 ok"));
    // The ENQ is a control for the screen, so only the text around it shows.
    QTRY_COMPARE(f.screenText(), QStringLiteral("Welcome\nあ ok"));
    QCOMPARE(f.comm->PendingCount(), 0);
    QVERIFY(f.panels.isEmpty());
  }

  void runningCaptureTakesTheTextAndCountsCp932Bytes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("captured");
    QTest::addColumn<qint64>("count");  // starting from 5
    QTest::newRow("kanji and ASCII") << QStringLiteral("T_RD") << QByteArrayLiteral("\x82\xA0\x41")
                                     << QStringLiteral("あA") << qint64(8);
    QTest::newRow("line ends and half-width kana kept")
        << QStringLiteral("T_RD") << QByteArrayLiteral("\x82\xA0\r\n\xB1") << QStringLiteral("あ\r\nｱ")
        << qint64(10);
    QTest::newRow("bytes that are no character count one each")
        << QStringLiteral("T_RD") << QByteArrayLiteral("\xFF\x80x") << QStringLiteral("\uFFFD\uFFFDx")
        << qint64(8);
    QTest::newRow("no capture") << QString() << QByteArrayLiteral("\x82\xA0\x41") << QString() << qint64(5);
    QTest::newRow("B Plus send") << QStringLiteral("B_SD") << QByteArrayLiteral("abc") << QString()
                                 << qint64(5);
    QTest::newRow("B Plus receive") << QStringLiteral("B_RD") << QByteArrayLiteral("abc") << QString()
                                    << qint64(5);
    QTest::newRow("not the exact word")
        << QStringLiteral("t_rd") << QByteArrayLiteral("abc") << QString() << qint64(5);
  }
  void runningCaptureTakesTheTextAndCountsCp932Bytes() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, captured);
    QFETCH(qint64, count);
    Fixture f;
    RecordingCapture capture;
    f.handler->setRunningCapture(&capture);
    f.transferMode = mode;
    f.capturedBytes = 5;
    f.sim->deliverToTerminal(bytes);
    QTRY_VERIFY(!f.screenText().isEmpty());
    QCOMPARE(capture.text_, captured);
    QCOMPARE(f.capturedBytes, count);
    QCOMPARE(capture.counts_, captured.isEmpty() ? QList<qint64>{} : QList<qint64>{count});
  }

  void captureCountGrowsChunkByChunk() {
    Fixture f;
    RecordingCapture capture;
    f.handler->setRunningCapture(&capture);
    f.transferMode = QStringLiteral("T_RD");
    f.sim->deliverToTerminal(QByteArrayLiteral("\x82\xA0"));
    QTRY_COMPARE(capture.counts_, (QList<qint64>{2}));
    f.sim->deliverToTerminal(QByteArrayLiteral("\x82"));  // a lead byte alone waits for its trail
    f.sim->deliverToTerminal(QByteArrayLiteral("\xA2xyz"));
    QTRY_COMPARE(capture.counts_, (QList<qint64>{2, 7}));
    QCOMPARE(capture.text_, QStringLiteral("あいxyz"));

    // The window closed: the count goes on in the main window, nothing is appended.
    f.handler->setRunningCapture(nullptr);
    f.sim->deliverToTerminal(QByteArrayLiteral("end"));
    QTRY_COMPARE(f.capturedBytes, qint64(10));
    QCOMPARE(capture.text_, QStringLiteral("あいxyz"));
  }

  void lampsFollowTheModemLines() {
    Fixture f;
    f.sim->setModemPowered(false);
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
    QTest::mouseClick(f.comm->view(), button, Qt::ShiftModifier, QPoint(10, 10));
    QCOMPARE(f.copies, copies);
  }
};

QUORRIN_TEST(TestCommEventHandler);
#include "tst_comm_event_handler.moc"
