#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/clock.h"
#include "core/reconnect_backoff.h"

#include <QTest>

#include <optional>

using Outcome = ReconnectBackoff::Outcome;
using Phase = ReconnectBackoff::Phase;

namespace {

// What the host does with each try, in turn (a try not listed fails), how
// long a try takes to come to its outcome, and when the user hangs up.
struct Script {
  QList<Outcome> outcomes;
  qint64 tryMs = 3'000;
  std::optional<qint64> hangUpAt{};
};

struct Run {
  QList<qint64> dials;  // when each try was made
  Phase end = Phase::Idle;
  QString fault;  // a rule of the contract broken, if any
};

// Drives the backoff as its adapter will: one ClockTimer armed from
// nextDeadline() after every step, a dial at each tick that says so, the
// try's outcome told when it comes. The line is lost at 0.
Run drive(const ReconnectBackoff::Rules& rules, const Script& script) {
  VirtualClock clock;
  ClockTimer timer(clock);
  timer.setSingleShot(true);
  ReconnectBackoff backoff(rules);
  Run run;
  const auto arm = [&] {
    const std::optional<qint64> due = backoff.nextDeadline();
    if (due && *due <= clock.elapsedMs() && run.fault.isEmpty())
      run.fault = QStringLiteral("deadline %1 set at %2").arg(*due).arg(clock.elapsedMs());
    timer.startAt(due);
  };
  QObject::connect(&timer, &ClockTimer::timeout, &timer, [&] {
    if (!backoff.tick(clock.elapsedMs())) {
      if (run.fault.isEmpty()) run.fault = QStringLiteral("woke at %1 for nothing").arg(clock.elapsedMs());
      return arm();
    }
    run.dials << clock.elapsedMs();
    const Outcome outcome = script.outcomes.value(run.dials.size() - 1, Outcome::Failed);
    clock.at(script.tryMs, [&backoff, &clock, &arm, outcome] {
      backoff.tried(outcome, clock.elapsedMs());
      arm();
    });
    arm();
  });
  if (script.hangUpAt) {
    clock.at(*script.hangUpAt, [&] {
      backoff.userHungUp();
      arm();
    });
  }
  backoff.lineLost(clock.elapsedMs());
  arm();
  clock.runUntil([&] { return backoff.phase() != Phase::Waiting && backoff.phase() != Phase::Dialling; },
                 24 * 3600 * 1000);
  clock.runFor(10 * 60 * 1000);
  if (!backoff.nextDeadline() && timer.isActive() && run.fault.isEmpty())
    run.fault = QStringLiteral("the timer stayed armed with nothing due");
  run.end = backoff.phase();
  return run;
}

}  // namespace

Q_DECLARE_METATYPE(Script)

class TestReconnectBackoff : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tries_data() {
    QTest::addColumn<int>("mostTries");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QList<qint64>>("dials");
    QTest::addColumn<int>("end");
    const auto row = [](const char* name, int mostTries, Script script, QList<qint64> dials, Phase end) {
      QTest::newRow(name) << mostTries << script << dials << static_cast<int>(end);
    };
    // The delays are 2, 5, 10 and 30 seconds, then a minute; a try takes 3 seconds to fail.
    row("connects at the third try", 10, {{Outcome::Failed, Outcome::Busy, Outcome::Connected}},
        {2'000, 10'000, 23'000}, Phase::Idle);
    row("BUSY counts as a try, and the tries run out", 6, {QList<Outcome>(6, Outcome::Busy)},
        {2'000, 10'000, 23'000, 56'000, 119'000, 182'000}, Phase::GivenUp);
    row("a try that takes long delays the next", 3, {{}, 20'000}, {2'000, 27'000, 57'000}, Phase::GivenUp);
    row("the user hangs up during the countdown", 10, {{}, 3'000, 7'000}, {2'000}, Phase::Stopped);
    row("the user hangs up during a try, which is not retried", 10,
        {{Outcome::Failed, Outcome::Connected}, 3'000, 11'000}, {2'000, 10'000}, Phase::Stopped);
    row("the user hangs up before the first try", 10, {{}, 3'000, 1'999}, {}, Phase::Stopped);
    row("no tries allowed", 0, {}, {}, Phase::GivenUp);
  }
  void tries() {
    QFETCH(int, mostTries);
    QFETCH(Script, script);
    QFETCH(QList<qint64>, dials);
    QFETCH(int, end);
    const Run run = drive({.mostTries = mostTries}, script);
    QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
    QCOMPARE(run.dials, dials);
    QCOMPARE(static_cast<int>(run.end), end);
  }

  // The countdown the progress area shows, and when it changes.
  void countdown_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("left");
    QTest::addColumn<qint64>("changesAt");
    // The first try is due at 2000.
    QTest::newRow("at the loss") << qint64(0) << 2 << qint64(1'000);
    QTest::newRow("a moment after") << qint64(1) << 2 << qint64(1'000);
    QTest::newRow("its last second") << qint64(1'000) << 1 << qint64(2'000);
    QTest::newRow("just before the try") << qint64(1'999) << 1 << qint64(2'000);
  }
  void countdown() {
    QFETCH(qint64, now);
    QFETCH(int, left);
    QFETCH(qint64, changesAt);
    ReconnectBackoff backoff;
    backoff.lineLost(0);
    QCOMPARE(backoff.secondsLeft(now), std::optional<int>(left));
    QCOMPARE(backoff.nextSecond(now), std::optional<qint64>(changesAt));
    QVERIFY(!backoff.tick(now));
  }

  // A line back again and lost again starts from the first delay; the tries of
  // the first loss are forgotten.
  void aLaterLossStartsAfresh() {
    ReconnectBackoff backoff({.mostTries = 2});
    backoff.lineLost(0);
    QVERIFY(backoff.tick(2'000));
    backoff.tried(Outcome::Failed, 2'500);
    QVERIFY(backoff.tick(7'500));
    backoff.tried(Outcome::Connected, 8'000);
    QCOMPARE(backoff.phase(), Phase::Idle);
    QVERIFY(!backoff.secondsLeft(8'000));
    backoff.lineLost(100'000);
    QCOMPARE(backoff.tries(), 0);
    QCOMPARE(backoff.nextDeadline(), std::optional<qint64>(102'000));
    QVERIFY(backoff.tick(102'000));
    QCOMPARE(backoff.tries(), 1);
  }
};

QUORRIN_TEST(TestReconnectBackoff);
#include "tst_reconnect_backoff.moc"
