/*
 * Checks the keep-alive rules without a network or real waiting. drive() runs a KeepAlive engine
 * on a virtual clock, feeds it a script of events and writes down each action with its second, and
 * schedule() compares that text with the expected one. The other tests cover reading and writing
 * the option text and turning the rules into TCP's own timers.
 */
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/clock.h"
#include "netmodem/keep_alive.h"

#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using Probes = KeepAlive::Probes;
using Action = KeepAlive::Action;

namespace {

// What happens on the line, by second: "h" the host sends something, "H"
// the program starts holding the host back, "L" it lets go, "z" the program
// is held off the processor for the given seconds (a laptop asleep).
struct Happening {
  char what;
  int seconds = 0;
};
using Script = std::multimap<int, Happening>;

// Drives the engine as its adapter does, on the virtual clock: one ClockTimer
// armed from nextDeadline() after each step. The schedule reads
// "15:probe 30:probe 45:lost", by second; a broken rule ends it.
QString drive(const KeepAliveRules& rules, Probes probes, const Script& script, int forSeconds) {
  VirtualClock clock;
  ClockTimer timer(clock);
  timer.setSingleShot(true);
  KeepAlive alive(rules, probes, clock.elapsedMs());
  QStringList schedule;
  // Must run after each step that may move the deadline, since the timer knows nothing of the
  // engine. A deadline that is not in the future is written into the schedule, where it fails the
  // comparison.
  const auto arm = [&] {
    const std::optional<qint64> due = alive.nextDeadline();
    if (due && *due <= clock.elapsedMs()) schedule << QStringLiteral("fault:deadline in the past");
    timer.startAt(due);
  };
  QObject::connect(&timer, &ClockTimer::timeout, &timer, [&] {
    const qint64 now = clock.elapsedMs();
    // A step off the whole second shows as "15.x", so it can't pass for "15".
    const QString at = QString::number(now / 1000) + (now % 1000 ? QStringLiteral(".x") : QString());
    switch (alive.tick(now)) {
      case Action::None:
        // Waking with nothing due is recorded too, so a deadline set too early fails the test.
        schedule << at + QStringLiteral(":woke for nothing");
        break;
      case Action::Probe:
        schedule << at + QStringLiteral(":probe");
        break;
      case Action::Lost:
        schedule << at + QStringLiteral(":lost");
        break;
    }
    arm();
  });
  for (const auto& [second, happening] : script) {
    clock.at(qint64(second) * 1000, [&, happening] {
      const qint64 now = clock.elapsedMs();
      if (happening.what == 'h') alive.heard(now);
      if (happening.what == 'H') alive.holding(true, now);
      // Returns without arming: the old deadline stays in the timer, which is how a sleeping
      // program finds it overdue on waking.
      if (happening.what == 'L') alive.holding(false, now);
      // Asleep, the program's timer fires late, at whatever time it wakes.
      if (happening.what == 'z') return clock.skip(qint64(happening.seconds) * 1000);
      arm();
    });
  }
  arm();
  clock.runFor(qint64(forSeconds) * 1000);
  return schedule.join(u' ');
}

// The host sends something every 5 seconds, up to and including `second` when that is a multiple
// of 5.
Script busyUntil(int second) {
  Script script;
  for (int at = 5; at <= second; at += 5) script.insert({at, {'h'}});
  return script;
}

}  // namespace

// Lets QTest carry these types in its data columns.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(KeepAliveRules)

class TestKeepAlive : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void schedule_data() {
    QTest::addColumn<KeepAliveRules>("rules");
    QTest::addColumn<int>("probes");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("schedule");  // over 200 seconds
    const KeepAliveRules usual;
    const auto row = [](const char* name, KeepAliveRules rules, Probes probes, Script script,
                        const char* schedule) {
      QTest::newRow(name) << rules << static_cast<int>(probes) << script << QString::fromLatin1(schedule);
    };
    // The default rules act as 15 seconds and 3 checks: probes at 15, 30 and 45 go unanswered, and
    // the link is lost one interval after the last.
    row("a link that went silent at once", usual, Probes::Answered, {}, "15:probe 30:probe 45:probe 60:lost");
    // Hearing the host at 16 moves the next probe to 16 + 15 = 31 and allows three new probes
    // before the loss at 76.
    row("an answer starts the count again", usual, Probes::Answered, {{16, {'h'}}},
        "15:probe 31:probe 46:probe 61:probe 76:lost");
    // The host is last heard at 100, so the first probe comes at 115.
    row("a host that talks is never probed", usual, Probes::Answered, busyUntil(100),
        "115:probe 130:probe 145:probe 160:lost");
    row("one unanswered check", {.intervalSeconds = 5, .count = 1}, Probes::Answered, {}, "5:probe 10:lost");
    // With count 1 a probe that expects an answer would give up at the next deadline; here they go
    // on. Data at 50 moves the second probe from 80 to 90, and the one after 170 would fall at
    // 210, past the end.
    row("telnet's NOP is never answered and never gives up", {.intervalSeconds = 40, .count = 1},
        Probes::Unanswered, {{50, {'h'}}}, "40:probe 90:probe 130:probe 170:probe");
    // No probe goes out from 10 to 150, and letting go starts a whole interval: 150 + 15 = 165.
    // The loss would be due at 210, after the run ends.
    row("held back, the host's silence is the program's", usual, Probes::Answered,
        {{10, {'H'}}, {150, {'L'}}}, "165:probe 180:probe 195:probe");
    // The deadline of 30 is met at 20 + 120 = 140. That late wake sends the second probe instead
    // of counting the time asleep as silence, and the third at 155 leads to the loss at 170.
    row("after sleeping the program checks again before giving up", usual, Probes::Answered,
        {{20, {'z', 120}}}, "15:probe 140:probe 155:probe 170:lost");
    row("off", {.intervalSeconds = 0}, Probes::Answered, {}, "");
  }
  void schedule() {
    QFETCH(KeepAliveRules, rules);
    QFETCH(int, probes);
    QFETCH(Script, script);
    QFETCH(QString, schedule);
    QCOMPARE(drive(rules, static_cast<Probes>(probes), script, 200), schedule);
  }

  // Valid intervals run from 1 to 3600 and counts from 1 to 100, with rows at the upper limits and
  // just outside both ends. A count left out becomes 3.
  void options_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("written");
    QTest::newRow("both") << u"30/5"_s << true << 30 << 5 << u"30/5"_s;
    QTest::newRow("the interval alone") << u"10"_s << true << 10 << 3 << u"10/3"_s;
    // The word is taken in capitals too and written back in small letters. It gives interval 0,
    // which "0/3" may not ask for as a number.
    QTest::newRow("off") << u"OFF"_s << true << 0 << 3 << u"off"_s;
    QTest::newRow("the longest") << u"3600/100"_s << true << 3600 << 100 << u"3600/100"_s;
    QTest::newRow("no interval") << u"0/3"_s << false << 0 << 0 << QString();
    QTest::newRow("too long") << u"3601"_s << false << 0 << 0 << QString();
    QTest::newRow("no checks") << u"15/0"_s << false << 0 << 0 << QString();
    QTest::newRow("too many checks") << u"15/101"_s << false << 0 << 0 << QString();
    QTest::newRow("not a number") << u"15s"_s << false << 0 << 0 << QString();
    QTest::newRow("empty") << QString() << false << 0 << 0 << QString();
  }
  void options() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<KeepAliveRules> rules = parseKeepAlive(text);
    QCOMPARE(rules.has_value(), valid);
    // For refused text the remaining columns are mere fillers and are not compared.
    if (!valid) return;
    QFETCH(int, interval);
    QFETCH(int, count);
    QFETCH(QString, written);
    QCOMPARE(rules->intervalSeconds, interval);
    // When off, the count has no effect and is not checked.
    if (interval > 0) QCOMPARE(rules->count, count);
    QCOMPARE(formatKeepAlive(*rules), written);
  }

  // The kernel gives a TCP call's unacknowledged data up after `count`
  // intervals, which also bounds its keep-alive probes' wait.
  void tcpTimers() {
    const TcpKeepAlive tcp = tcpKeepAlive({.intervalSeconds = 15, .count = 3});
    QCOMPARE(tcp.idleSeconds, 15);
    QCOMPARE(tcp.intervalSeconds, 15);
    QCOMPARE(tcp.count, 3);
    // 15 seconds times 3 checks, in milliseconds.
    QCOMPARE(tcp.userTimeoutMs, 45'000u);
  }
};

QUORRIN_TEST(TestKeepAlive);
#include "tst_keep_alive.moc"
