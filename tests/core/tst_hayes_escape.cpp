#include "common/test_registry.h"
#include "core/hayes_escape.h"

#include <QTest>

#include <map>

// What the modem says, and when: program milliseconds from the start. A
// "wrote" entry stands for the terminal sending text of its own whose last
// byte leaves the line at that time.
using ModemScript = std::map<qint64, QByteArray>;
Q_DECLARE_METATYPE(ModemScript)

namespace {

QString outcomeName(HayesEscape::Outcome outcome) {
  return outcome == HayesEscape::Outcome::OnHook ? QStringLiteral("on hook")
                                                 : QStringLiteral("not confirmed");
}

// Runs the engine on a fake clock to its end and tells what it did when:
// "1250 +++; 2250 ATH0; 2300 on hook". Each deadline is also tried a moment
// early, as a timer may fire, and must then do nothing.
QString run(bool inCall, qint64 lastByteAt, const ModemScript& script) {
  HayesEscape escape;
  QStringList done;
  qint64 now = 0;
  bool ended = false;
  auto note = [&](const HayesEscape::Step& step) {
    if (!step.write.isEmpty())
      done << QStringLiteral("%1 %2").arg(now).arg(QString::fromLatin1(step.write).remove(u'\r'));
    if (step.outcome) {
      done << QStringLiteral("%1 %2").arg(now).arg(outcomeName(*step.outcome));
      ended = true;
    }
  };
  note(escape.start(now, lastByteAt, inCall));
  auto event = script.begin();
  while (!ended && now < 60000) {
    const std::optional<qint64> deadline = escape.nextDeadline();
    if (!deadline) return done.join(QStringLiteral("; ")) + QStringLiteral("; no deadline");
    if (event != script.end() && event->first <= *deadline) {
      now = event->first;
      if (event->second == "wrote") {
        escape.wrote(now);
      } else {
        note(escape.feed(event->second, now));
      }
      ++event;
      continue;
    }
    if (*deadline > now + 5) {
      now = *deadline - 5;
      const HayesEscape::Step early = escape.tick(now);
      if (!early.write.isEmpty() || early.outcome)
        return done.join(QStringLiteral("; ")) + QStringLiteral("; early");
    }
    now = std::max(now, *deadline);
    note(escape.tick(now));
  }
  if (escape.running()) done << QStringLiteral("still running");
  return done.join(QStringLiteral("; "));
}

}  // namespace

class TestHayesEscape : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sequence_data();
  void sequence();
};

void TestHayesEscape::sequence_data() {
  QTest::addColumn<bool>("inCall");
  QTest::addColumn<qint64>("lastByteAt");
  QTest::addColumn<ModemScript>("modem");
  QTest::addColumn<QString>("done");
  const QByteArray ok("\r\nOK\r\n");
  const QByteArray hungUp("ATH0\r\r\nOK\r\n");

  QTest::newRow("modem answers") << true << qint64{0} << ModemScript{{2250, ok}, {2300, hungUp}}
                                 << "1250 +++; 2250 ATH0; 2300 on hook";
  QTest::newRow("guard from the last byte on the line")
      << true << qint64{800} << ModemScript{{3050, ok}, {3100, hungUp}}
      << "2050 +++; 3050 ATH0; 3100 on hook";
  QTest::newRow("typing restarts the silence")
      << true << qint64{0} << ModemScript{{700, "wrote"}, {2950, ok}, {3000, hungUp}}
      << "1950 +++; 2950 ATH0; 3000 on hook";
  // The modem sends typing after "+++" on as data, and the pluses with it.
  QTest::newRow("typing spoils the escape")
      << true << qint64{0} << ModemScript{{1500, "wrote"}, {3750, ok}, {3800, hungUp}}
      << "1250 +++; 2750 +++; 3750 ATH0; 3800 on hook";
  QTest::newRow("host text OK inside the guard is no answer")
      << true << qint64{0} << ModemScript{{1500, ok}, {2250, ok}, {2300, hungUp}}
      << "1250 +++; 2250 ATH0; 2300 on hook";
  QTest::newRow("slow modem") << true << qint64{0} << ModemScript{{4500, ok}, {6500, hungUp}}
                              << "1250 +++; 4500 ATH0; 6500 on hook";
  QTest::newRow("answer in pieces") << true << qint64{0}
                                    << ModemScript{{2250, "\r\nO"},
                                                   {2260, "K\r\n"},
                                                   {2300, "ATH0\r\r\nNO CARR"},
                                                   {2310, "IER\r\n"}}
                                    << "1250 +++; 2260 ATH0; 2310 on hook";
  QTest::newRow("numeric words") << true << qint64{0} << ModemScript{{2250, "0\r"}, {2300, "ATH0\r0\r"}}
                                 << "1250 +++; 2250 ATH0; 2300 on hook";
  QTest::newRow("far end hangs up meanwhile")
      << true << qint64{0} << ModemScript{{1800, "\r\nNO CARRIER\r\n"}} << "1250 +++; 1800 on hook";
  QTest::newRow("silent modem: one retry, then given up")
      << true << qint64{0} << ModemScript{} << "1250 +++; 6250 +++; 10000 not confirmed";
  QTest::newRow("ERROR to ATH0: escape again")
      << true << qint64{0}
      << ModemScript{{2250, ok}, {2300, "ATH0\r\r\nERROR\r\n"}, {4550, ok}, {4600, hungUp}}
      << "1250 +++; 2250 ATH0; 3550 +++; 4550 ATH0; 4600 on hook";
  QTest::newRow("ATH0 unanswered twice") << true << qint64{0} << ModemScript{{2250, ok}, {7000, ok}}
                                         << "1250 +++; 2250 ATH0; 6000 +++; 7000 ATH0; 9500 not confirmed";
  QTest::newRow("out of a call: ATH0 at once")
      << false << qint64{0} << ModemScript{{50, hungUp}} << "0 ATH0; 50 on hook";
  QTest::newRow("dialling modem stops")
      << false << qint64{0} << ModemScript{{50, "\r\nNO CARRIER\r\n"}} << "0 ATH0; 50 on hook";
  QTest::newRow("out of a call, no answer: escape")
      << false << qint64{0} << ModemScript{{4750, ok}, {4800, hungUp}}
      << "0 ATH0; 3750 +++; 4750 ATH0; 4800 on hook";
}

void TestHayesEscape::sequence() {
  QFETCH(bool, inCall);
  QFETCH(qint64, lastByteAt);
  QFETCH(ModemScript, modem);
  QFETCH(QString, done);
  QCOMPARE(run(inCall, lastByteAt, modem), done);
}

QUORRIN_TEST(TestHayesEscape);
#include "tst_hayes_escape.moc"
