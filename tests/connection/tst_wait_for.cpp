#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "connection/line_activity.h"
#include "connection/wait_for.h"
#include "core/cp932.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QMap>
#include <QTest>

#include <memory>

namespace {

// A wait on a real component over the simulated modem's line; bytes "from the
// modem" are handed over at chosen moments of program time.
struct Fixture {
  Fixture() {
    comm = std::make_unique<Comm>(activity.watch([this](int) {
      auto line = std::make_unique<SimLine>(clock);
      sim = line.get();
      return line;
    }),
                                  clock);
    comm->setReceiveNotify(false);
    if (comm->OpenPort()) qFatal("the simulated line did not open");
    wait = std::make_unique<LineWait>(
        *comm, clock, activity,
        WaitTargets{.abortFlag = abortFlag,
                    .unreadMail = unreadMail,
                    .panel = [this](int panel) { return panels.value(panel); },
                    .setPanel = [this](int panel, const QString& text) { panels[panel] = text; }});
  }

  void arriveAt(qint64 programMs, const QString& text) {
    clock.at(programMs, sim, [this, text] { sim->deliverToTerminal(encodeCp932(text)); });
  }

  VirtualClock clock;
  LineActivity activity;
  SimLine* sim = nullptr;
  std::unique_ptr<Comm> comm;
  QString abortFlag;
  QString unreadMail = QStringLiteral("No");
  QMap<int, QString> panels;
  std::unique_ptr<LineWait> wait;
};

// The screen's rows down to the last one holding text, one line each.
QString screenText(const Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  QStringList rows;
  for (int row = 0; row < screen.rows(); ++row) rows << rowText(screen, row);
  while (!rows.isEmpty() && rows.constLast().isEmpty()) rows.removeLast();
  return rows.join(u'\n');
}

}  // namespace

class TestWaitFor : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void results_data() {
    QTest::addColumn<QStringList>("arrivals");  // handed over 1.5 s apart
    QTest::addColumn<QString>("result");
    const auto row = [](const char* name, QStringList arrivals, const char* result) {
      QTest::newRow(name) << arrivals << QString::fromUtf8(result);
    };
    row("expected text beats ERROR in one arrival", {QStringLiteral("ERROR\r\nCONNECT 9600\r\n")}, "GD");
    row("expected text split over two takes", {QStringLiteral("CONN"), QStringLiteral("ECT 9600\r\n")}, "GD");
    row("ERROR", {QStringLiteral("ATDT\r\nERROR\r\n")}, "ER");
    row("BUSY before NO CARRIER", {QStringLiteral("BUSY\r\nNO CARRIER\r\n")}, "BY");
    row("NO CARRIER", {QStringLiteral("\r\nNO CARRIER\r\n")}, "NC");
    row("NO DIAL TONE", {QStringLiteral("NO DIAL TONE\r\n")}, "ND");
    row("failure word split over two takes", {QStringLiteral("NO CAR"), QStringLiteral("RIER\r\n")}, "NC");
    row("other text, then silence", {QStringLiteral("RING\r\n")}, "TO");
    row("silence", {}, "TO");
  }
  void results() {
    QFETCH(QStringList, arrivals);
    QFETCH(QString, result);
    Fixture f;
    for (int i = 0; i < arrivals.size(); ++i) f.arriveAt(1500 * i, arrivals.at(i));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("CONNECT"), 3)), result);
    QCOMPARE(f.abortFlag, QString());
  }

  void errorDecidedAsSoonAsItArrives() {
    Fixture f;
    f.arriveAt(0, QStringLiteral("ERROR\r\n"));
    f.arriveAt(15'000, QStringLiteral("CONNECT\r\n"));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("CONNECT"), 60)), QStringLiteral("ER"));
    QCOMPARE(f.comm->PendingCount(), 0);
    VTRY_VERIFY_WITH_TIMEOUT(f.comm->PendingCount() > 0,
                             20'000);  // the later text was left for whoever reads next
  }

  void textKeepsComingPastTheTimeLimit() {
    Fixture f;  // a piece every 100 ms for 15 s
    for (int ms = 0; ms < 15'000; ms += 100) f.arriveAt(ms, QStringLiteral("."));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("*"), 3)), QStringLiteral("TO"));
  }

  void hangUpRequestEndsAWaitWhileTextKeepsComing() {
    Fixture f;
    for (int ms = 0; ms < 15'000; ms += 100) f.arriveAt(ms, QStringLiteral("."));
    f.clock.at(1500, f.sim, [&f] {
      f.abortFlag = QStringLiteral("ON");
      f.wait->wake();
    });
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("*"), 3600)), QString());
    QCOMPARE(f.abortFlag, QString());
  }

  void hangUpRequestEndsAnIdleWait() {
    Fixture f;
    f.clock.at(1500, f.sim, [&f] {
      f.abortFlag = QStringLiteral("ON");
      f.wait->wake();
    });
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("CONNECT"), 3600)), QString());
    QCOMPARE(f.abortFlag, QString());
  }

  void hangUpRequestWinsOverTimeout() {
    Fixture f;
    // Both come to hold at once, so the next cycle sees them together.
    f.clock.at(250, f.sim, [&f] {
      f.abortFlag = QStringLiteral("ON");
      f.clock.skip(60'000);
      f.wait->wake();
    });
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("CONNECT"), 30)), QString());
    QCOMPARE(f.abortFlag, QString());
  }

  void textAfterTheMatchGoesToTheNextWait_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("second");
    QTest::newRow("next prompt") << QStringLiteral("ようこそ\r\n＞") << QStringLiteral("GD");
    QTest::newRow("carrier lost") << QStringLiteral("ようこそ\r\nNO CARRIER\r\n") << QStringLiteral("NC");
  }
  void textAfterTheMatchGoesToTheNextWait() {
    QFETCH(QString, host);
    QFETCH(QString, second);
    Fixture f;
    f.arriveAt(0, host);
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("う"), 4)), QStringLiteral("GD"));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("＞"), 7)), second);
    // On the screen once.
    VTRY_COMPARE(screenText(*f.comm), host.trimmed().remove(u'\r'));

    // A new dialogue does not inherit it.
    f.arriveAt(0, QStringLiteral("ようこそ\r\n＞"));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("う"), 4)), QStringLiteral("GD"));
    f.wait->beginDialogue();
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("＞"), 1)), QStringLiteral("TO"));
  }

  void unreadMailNoticedInAnyTake() {
    Fixture f;
    f.panels[1] = QStringLiteral("ログイン中");
    f.arriveAt(0, QStringLiteral("未読メールがあります\r\n"));
    f.arriveAt(1500, QStringLiteral("Ready\r\n"));
    QCOMPARE(waitResultCode(f.wait->WaitFor(QStringLiteral("Ready"), 5)), QStringLiteral("GD"));
    QCOMPARE(f.unreadMail, QStringLiteral("Yes"));
    QCOMPARE(f.panels.value(1), QStringLiteral("未読メールあり"));
  }

  void lampsFollowTheModemLines() {
    Fixture f;
    f.panels[3] = QString();
    f.clock.at(500, f.sim, [&f] { f.sim->setCarrier(true); });
    f.wait->WaitFor(QStringLiteral("never"), 1);
    QCOMPARE(f.panels.value(2), QStringLiteral("CS"));
    QCOMPARE(f.panels.value(3), QStringLiteral("CD"));
    f.comm->ClosePort();
    f.wait->WaitFor(QStringLiteral("never"), 1);
    QCOMPARE(f.panels.value(2), QString());
    QCOMPARE(f.panels.value(3), QString());
  }
};

QUORRIN_TEST(TestWaitFor);
#include "tst_wait_for.moc"
