#include "common/test_registry.h"
#include "common/virtual_clock.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The tests' virtual clock, and timers on the wall clock.
class TestClock : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // However long the process is held off the processor inside a slot, every
  // timer fires at its own time and in deadline order.
  void timersFireInDeadlineOrderAtTheirTimes() {
    VirtualClock clock;
    QList<std::pair<QString, qint64>> fired;
    const auto note = [&](const QString& name) {
      return [&fired, &clock, name] {
        fired << std::pair(name, clock.elapsedMs());
        QThread::msleep(30);
      };
    };
    clock.at(3000, note(QStringLiteral("c")));
    clock.at(1000, note(QStringLiteral("a")));
    clock.at(2000, note(QStringLiteral("b1")));
    clock.at(2000, note(QStringLiteral("b2")));
    ClockTimer repeating(clock);
    int ticks = 0;
    QObject::connect(&repeating, &ClockTimer::timeout, [&] {
      fired << std::pair(QStringLiteral("r"), clock.elapsedMs());
      if (++ticks == 2) repeating.stop();
    });
    repeating.start(1500);
    clock.runFor(10'000);
    const QList<std::pair<QString, qint64>> expected{
        {QStringLiteral("a"), 1000},  {QStringLiteral("r"), 1500}, {QStringLiteral("b1"), 2000},
        {QStringLiteral("b2"), 2000}, {QStringLiteral("c"), 3000}, {QStringLiteral("r"), 3000}};
    QCOMPARE(fired, expected);
    QCOMPARE(clock.elapsedMs(), 10'000);
  }

  // Time stands still while anything is ready to run: a long chain of queued
  // calls ends before a timer one millisecond away.
  void timeWaitsForWorkThatIsReady() {
    VirtualClock clock;
    int links = 0;
    std::function<void()> link = [&] {
      if (++links < 2000) QMetaObject::invokeMethod(&clock, link, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&clock, link, Qt::QueuedConnection);
    qint64 firedAt = -1;
    int linksThen = 0;
    clock.at(1, [&] {
      firedAt = clock.elapsedMs();
      linksThen = links;
    });
    VTRY_VERIFY(firedAt >= 0);
    QCOMPARE(linksThen, 2000);
    QCOMPARE(firedAt, 1);
  }

  // A loop of the program's own, as a wait runs, sees its timer fire.
  void nestedLoopsMoveTimeToo() {
    VirtualClock clock;
    QEventLoop loop;
    ClockTimer limit(clock);
    limit.setSingleShot(true);
    QObject::connect(&limit, &ClockTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60'000);
    loop.exec();
    QCOMPARE(clock.elapsedMs(), 60'000);
    QVERIFY(!limit.isActive());
  }

  // An engine's deadline, a new interval and a blocking pause.
  void armingByDeadline() {
    VirtualClock clock;
    ClockTimer timer(clock);
    QSignalSpy spy(&timer, &ClockTimer::timeout);
    timer.startAt(std::nullopt);
    QVERIFY(!timer.isActive());
    timer.startAt(700);
    clock.sleepBlocking(1000);  // past the deadline: it fires late, as on a busy machine
    QCOMPARE(spy.count(), 0);
    clock.settle();
    QCOMPARE(spy.count(), 0);
    VTRY_COMPARE(spy.count(), 1);
    QCOMPARE(clock.elapsedMs(), 1000);
    timer.setSingleShot(false);
    timer.setInterval(100);
    QVERIFY(!timer.isActive());
    timer.start();
    timer.setInterval(250);  // restarts it
    clock.runFor(240);
    QCOMPARE(spy.count(), 1);
    clock.runFor(10);
    QCOMPARE(spy.count(), 2);
  }

  void wallClockTimer() {
    SystemClock clock;
    ClockTimer timer(clock);
    timer.setSingleShot(true);
    QSignalSpy spy(&timer, &ClockTimer::timeout);
    timer.start(20);
    QVERIFY2(spy.wait(5000), "a 20 ms timer on the wall clock did not fire within 5 s");
    QVERIFY(!timer.isActive());
  }
};

QUORRIN_TEST(TestClock);
#include "tst_clock.moc"
