#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "shell/connection_clock.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One tick in each of the first n seconds.
QList<qint64> everySecond(int n) {
  QList<qint64> ticks;
  for (int i = 0; i < n; ++i) ticks << qint64(i) * 1000 + 20;
  return ticks;
}

}  // namespace

class TestConnectionClock : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void counting_data();
  void counting();
  void aNewLoginCountsItsFirstTickAtOnce();
  void onCunter();
};

void TestConnectionClock::counting_data() {
  QTest::addColumn<QList<qint64>>("ticks");  // elapsed milliseconds seen by the ticks
  QTest::addColumn<int>("counted");
  QTest::addColumn<QString>("shown");
  QTest::newRow("the first tick counts at once") << QList<qint64>{1500} << 1 << u"00:00:01"_s;
  QTest::newRow("ticks within one second count once")
      << QList<qint64>{1000, 1050, 1999} << 1 << u"00:00:01"_s;
  QTest::newRow("each new second counts") << QList<qint64>{950, 1000, 2000} << 3 << u"00:00:03"_s;
  QTest::newRow("a stall counts as one second") << QList<qint64>{0, 1000, 8000, 8050} << 3 << u"00:00:03"_s;
  QTest::newRow("00:00:59") << everySecond(59) << 59 << u"00:00:59"_s;
  QTest::newRow("a minute") << everySecond(60) << 60 << u"00:01:00"_s;
  QTest::newRow("00:59:59") << everySecond(3599) << 3599 << u"00:59:59"_s;
  QTest::newRow("then 01:00:00") << everySecond(3600) << 3600 << u"01:00:00"_s;
  QTest::newRow("01:01:01") << everySecond(3661) << 3661 << u"01:01:01"_s;
  QTest::newRow("hours take three digits from 100") << everySecond(360000) << 360000 << u"100:00:00"_s;
}

void TestConnectionClock::counting() {
  QFETCH(QList<qint64>, ticks);
  QFETCH(int, counted);
  QFETCH(QString, shown);
  ConnectionTimeCount count;
  int seconds = 0;
  for (qint64 t : ticks) seconds += count.tick(t) ? 1 : 0;
  QCOMPARE(seconds, counted);
  QCOMPARE(count.text(), shown);
}

void TestConnectionClock::aNewLoginCountsItsFirstTickAtOnce() {
  ConnectionTimeCount count;
  for (qint64 t : everySecond(75)) count.tick(t);
  count.reset();
  QCOMPARE(count.text(), u"00:00:00"_s);
  // The second of the last counted tick is remembered across the reset.
  QVERIFY(!count.tick(74500));
  QVERIFY(count.tick(90000));
  QCOMPARE(count.text(), u"00:00:01"_s);
}

void TestConnectionClock::onCunter() {
  VirtualClock clock;
  clock.skip(10'250);
  ClockTimer timer2(clock);
  timer2.setInterval(50);
  QLabel cunter(u"ROAD 3"_s);
  ConnectionClock connectionClock(&timer2, clock, &cunter);

  // Dialling: the counters go to zero while Cunter still shows the access point.
  connectionClock.reset();
  QCOMPARE(cunter.text(), u"ROAD 3"_s);
  QVERIFY(!timer2.isActive());

  connectionClock.start();
  QVERIFY(timer2.isActive());
  QCOMPARE(timer2.interval(), 50);
  clock.runFor(50);
  QCOMPARE(cunter.text(), u"00:00:01"_s);
  // The next tick comes when the second turns, not before.
  QCOMPARE(timer2.interval(), 700);
  clock.runFor(650);
  QCOMPARE(cunter.text(), u"00:00:01"_s);
  clock.runFor(50);
  QCOMPARE(cunter.text(), u"00:00:02"_s);

  connectionClock.stop();
  QVERIFY(!timer2.isActive());
  QCOMPARE(cunter.text(), QString());
  clock.runFor(2000);
  QCOMPARE(cunter.text(), QString());

  // The next login starts from zero and shows its first second at once.
  connectionClock.reset();
  connectionClock.start();
  connectionClock.tick();
  QCOMPARE(cunter.text(), u"00:00:01"_s);
  connectionClock.stop();
}

QUORRIN_TEST(TestConnectionClock);
#include "tst_connection_clock.moc"
