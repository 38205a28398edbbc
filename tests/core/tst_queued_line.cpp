#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/queued_line.h"

#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A far side in the manner of the simulated modem: it hears the modem lines
// only while the line is open, answers a DTR drop with "NO CARRIER", and
// echoes what the terminal writes.
class EchoLine final : public QueuedLine {
 public:
  using QueuedLine::QueuedLine;

  QString deviceName() const override { return QStringLiteral("echo"); }
  CommResult setParameters(const LineParameters&) override {
    heard << QStringLiteral("parameters");
    if (refuse) return CommError{CommError::InvalidProperty, QStringLiteral("refused")};
    return std::nullopt;
  }
  void write(const QByteArray& bytes) override { queueForTerminal(bytes); }
  bool hasModemLines() const override { return true; }
  void setDtr(bool on) override {
    if (!isOpen()) return;
    heard << (on ? QStringLiteral("DTR on") : QStringLiteral("DTR off"));
    if (!on) queueForTerminal("NO CARRIER");
  }
  void setBreak(bool on) override {
    if (isOpen()) heard << (on ? QStringLiteral("break on") : QStringLiteral("break off"));
  }
  bool clearToSend() const override { return isOpen(); }
  bool carrierDetect() const override { return false; }

  QStringList heard;
  bool refuse = false;
};

}  // namespace

// The shared part of the lines whose far side runs in the program.
class TestQueuedLine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void openingRaisesDtrAfterTheParameters_data() {
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("accepted") << false << QStringList{u"parameters"_s, u"DTR on"_s};
    QTest::newRow("refused") << true << QStringList{u"parameters"_s};
  }
  void openingRaisesDtrAfterTheParameters() {
    QFETCH(bool, refuse);
    QFETCH(QStringList, heard);
    EchoLine line;
    line.refuse = refuse;
    const CommResult result = line.open(LineParameters{});
    QCOMPARE(result.has_value(), refuse);
    QCOMPARE(line.isOpen(), !refuse);
    QCOMPARE(line.heard, heard);
  }

  // Everything that comes in one turn is announced once, from the event loop;
  // what comes while the terminal reads is announced in a turn of its own.
  void deliversFromTheEventLoop() {
    VirtualClock clock;
    EchoLine line;
    QVERIFY(!line.open(LineParameters{}));
    QList<QByteArray> read;
    bool answered = false;
    connect(&line, &Line::readyRead, &line, [&] {
      read << line.readAll();
      if (!std::exchange(answered, true)) line.write("second");
    });
    line.write("fir");
    line.write("st");
    QVERIFY(read.isEmpty());
    QCOMPARE(line.waitingForTerminal(), 5);
    clock.settle();
    QCOMPARE(read, (QList<QByteArray>{"first", "second"}));

    // Taken before its turn came, nothing is announced.
    line.write("early");
    QCOMPARE(line.readAll(), QByteArray("early"));
    clock.settle();
    QCOMPARE(read.size(), 2);
    QCOMPARE(line.readAll(), QByteArray());
  }

  // Closing drops break, then DTR while the far side still hears it, and
  // forgets the unread bytes with its answer; a closed line takes nothing in.
  void closingDropsTheLinesAndForgetsUnread() {
    VirtualClock clock;
    EchoLine line;
    QVERIFY(!line.open(LineParameters{}));
    line.setBreak(true);
    QSignalSpy announced(&line, &Line::readyRead);
    line.write("unread");
    line.close();
    QVERIFY(!line.isOpen());
    QCOMPARE(line.heard,
             (QStringList{u"parameters"_s, u"DTR on"_s, u"break on"_s, u"break off"_s, u"DTR off"_s}));
    line.write("after");
    line.close();
    clock.settle();
    QCOMPARE(announced.count(), 0);
    QCOMPARE(line.waitingForTerminal(), 0);
    QCOMPARE(line.readAll(), QByteArray());
    QCOMPARE(line.heard.size(), 5);
  }
};

QUORRIN_TEST(TestQueuedLine);
#include "tst_queued_line.moc"
