#include "common/test_registry.h"
#include "netmodem/pacer.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The terminal's data handed to the pacer: so many bytes at a moment
// (program milliseconds).
using Feeds = std::map<qint64, int>;

// The network behind the pacer: it holds at most `share` bytes for the host,
// each handed-over piece leaving it `drainMs` later, when it says so.
struct Network {
  qint64 share = 16 * 1024;
  qint64 drainMs = 0;
};

struct Run {
  QString schedule;  // "0:48 10:9 ...": what went when
  QString fault;     // what broke a rule of the pacer, if anything
};

// Drives the pacer as the network modem does, on a clock that jumps from
// event to event: a take after each feed, at each deadline and whenever the
// network has made room. Every byte fed gets a value of its own, so order
// and loss show.
Run pace(int bytesPerSecond, bool paced, const Feeds& feeds, Network network) {
  Pacer pacer(bytesPerSecond);
  pacer.restart(0, paced);
  std::multimap<qint64, qint64> leaving;  // when handed-over bytes leave the network, and how many
  qint64 inNetwork = 0;
  QByteArray fed;
  QByteArray sent;
  QStringList schedule;
  QList<std::pair<qint64, qint64>> takes;  // when, how many
  Run run;
  const auto take = [&](qint64 now, bool atDeadline) {
    const QByteArray going = pacer.take(now, network.share - inNetwork);
    if (atDeadline && going.isEmpty() && run.fault.isEmpty())
      run.fault = QStringLiteral("woke at %1 for nothing").arg(now);
    if (!going.isEmpty()) {
      sent += going;
      takes.append({now, going.size()});
      schedule << QStringLiteral("%1:%2").arg(now).arg(going.size());
      if (network.drainMs > 0) {
        inNetwork += going.size();
        leaving.emplace(now + network.drainMs, going.size());
      }
    }
    const std::optional<qint64> deadline = pacer.nextDeadline();
    if (deadline && *deadline <= now && run.fault.isEmpty())
      run.fault = QStringLiteral("deadline %1 at %2").arg(*deadline).arg(now);
  };
  auto feed = feeds.begin();
  for (qint64 now = 0; now < 60'000 && run.fault.isEmpty();) {
    const std::optional<qint64> deadline = pacer.nextDeadline();
    const qint64 nextFeed = feed != feeds.end() ? feed->first : 60'000;
    const qint64 nextLeave = !leaving.empty() ? leaving.begin()->first : 60'000;
    now = std::min({deadline.value_or(60'000), nextFeed, nextLeave});
    if (now == nextFeed && feed != feeds.end()) {
      QByteArray bytes;
      for (int i = 0; i < feed->second; ++i) bytes += static_cast<char>((fed.size() + i) % 251);
      fed += bytes;
      pacer.feed(bytes);
      ++feed;
      take(now, false);
    } else if (now == nextLeave && !leaving.empty()) {
      inNetwork -= leaving.begin()->second;
      leaving.erase(leaving.begin());
      take(now, false);
    } else if (deadline && now == *deadline) {
      take(now, true);
    }
    if (feed == feeds.end() && pacer.waiting() == 0 && leaving.empty()) break;
  }
  if (sent != fed && run.fault.isEmpty())
    run.fault = QStringLiteral("sent %1 of %2").arg(sent.size()).arg(fed.size());
  // No stretch of time carries more than a burst (a twentieth of a second's
  // worth, one byte at least) and the port's speed over it; in thousandths of a byte.
  const qint64 burst = std::max<qint64>(1000, qint64{bytesPerSecond} * Pacer::kBurstMs);
  for (qsizetype i = 0; paced && i < takes.size() && run.fault.isEmpty(); ++i) {
    qint64 bytes = 0;
    for (qsizetype j = i; j < takes.size(); ++j) {
      bytes += takes[j].second;
      if (bytes * 1000 > burst + (takes[j].first - takes[i].first) * bytesPerSecond) {
        run.fault =
            QStringLiteral("%1 bytes from %2 to %3").arg(bytes).arg(takes[i].first).arg(takes[j].first);
        break;
      }
    }
  }
  run.schedule = schedule.join(u' ');
  return run;
}

}  // namespace

Q_DECLARE_METATYPE(Feeds)
Q_DECLARE_METATYPE(Network)

class TestPacer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // 9600 bit/s of 10 bits a character is 960 bytes a second: a burst of 48,
  // then about 9.6 bytes every 10 ms.
  void schedule_data() {
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<bool>("paced");
    QTest::addColumn<Feeds>("feeds");
    QTest::addColumn<Network>("network");
    QTest::addColumn<QString>("schedule");
    QTest::newRow("a burst at once, then the port's speed")
        << 960 << true << Feeds{{0, 100}} << Network{}
        << QStringLiteral("0:48 10:9 20:10 30:9 40:10 50:10 60:4");
    QTest::newRow("a slow port lets each byte go when its time has come")
        << 30 << true << Feeds{{0, 5}} << Network{} << QStringLiteral("0:1 17:1 50:1 84:1 117:1");
    QTest::newRow("after a pause, only a burst at once")
        << 960 << true << Feeds{{0, 10}, {5000, 100}} << Network{}
        << QStringLiteral("0:10 5000:48 5010:9 5020:10 5030:9 5040:10 5050:10 5060:4");
    QTest::newRow("typing slower than the port goes out as it comes")
        << 960 << true << Feeds{{0, 1}, {200, 1}, {400, 1}} << Network{} << QStringLiteral("0:1 200:1 400:1");
    QTest::newRow("a network holding its share holds the pacer until it takes more")
        << 960 << true << Feeds{{0, 100}} << Network{.share = 20, .drainMs = 100}
        << QStringLiteral("0:20 100:20 200:20 300:20 400:20");
    QTest::newRow("fast: everything, as far as the network takes it")
        << 960 << false << Feeds{{0, 40000}} << Network{.share = 16384, .drainMs = 50}
        << QStringLiteral("0:16384 50:16384 100:7232");
  }
  void schedule() {
    QFETCH(int, bytesPerSecond);
    QFETCH(bool, paced);
    QFETCH(Feeds, feeds);
    QFETCH(Network, network);
    QFETCH(QString, schedule);
    const Run run = pace(bytesPerSecond, paced, feeds, network);
    QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault + QStringLiteral(" in ") + run.schedule));
    QCOMPARE(run.schedule, schedule);
  }

  // 57600 bit/s for ten seconds of text: the rules hold over a long run too,
  // and the whole of it takes its time at the port's speed.
  void longRunAtThePortsSpeed() {
    const Run run = pace(5760, true, Feeds{{0, 57600}}, Network{});
    QVERIFY2(run.fault.isEmpty(), qPrintable(run.fault));
    const QString last = run.schedule.section(u' ', -1);
    QVERIFY2(last.section(u':', 0, 0).toInt() >= 9950, qPrintable(last));
  }
};

QUORRIN_TEST(TestPacer);
#include "tst_pacer.moc"
