#include "common/test_registry.h"
#include "core/wait_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One thing that happens to a wait: text arriving, or the hang-up request, at a moment.
struct Step {
  qint64 at;
  QString text;  // a leading "!" asks to hang up in the same cycle
};

}  // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestWaitRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void outcomes_data() {
    QTest::addColumn<QList<Step>>("steps");  // the wait for "CONNECT", 3 s, starts at 0
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("decidedAt");  // the step after which tick() first answers
    QTest::addColumn<QString>("rest");
    const auto row = [](const char* name, QList<Step> steps, const char* result, int at, QString rest = {}) {
      QTest::newRow(name) << steps << QString::fromUtf8(result) << at << rest;
    };
    // A piece every half second from the start, then the moments after it.
    const auto trickle = [](qint64 until, QList<Step> then) {
      QList<Step> steps;
      for (qint64 at = 0; at <= until; at += 500) steps.append({at, u"."_s});
      return steps + then;
    };
    row("expected text beats ERROR in one piece", {{0, u"ERROR\r\nCONNECT 9600\r\n"_s}}, "GD", 0,
        u" 9600\r\n"_s);
    row("ERROR decided before the expected text", {{0, u"ERROR\r\n"_s}, {10, u"CONNECT"_s}}, "ER", 0);
    row("expected text split over pieces", {{0, u"xx CON"_s}, {10, u"NE"_s}, {20, u"CT"_s}}, "GD", 2);
    row("failure word split after a long text",
        {{0, QString(5000, u'.') + u"NO C"_s}, {10, u"ARR"_s}, {20, u"IER\r\n"_s}}, "NC", 2);
    row("BUSY before NO CARRIER", {{0, u"BUSY\r\nNO CARRIER\r\n"_s}}, "BY", 0);
    row("NO DIAL TONE", {{0, u"NO DIAL TONE\r\n"_s}}, "ND", 0);
    row("the time limit is more than its seconds", {{3000, QString()}, {3001, QString()}}, "TO", 1);
    row("text early on does not lengthen the limit", {{0, u"."_s}, {3001, QString()}}, "TO", 1);
    row("text still arriving holds the limit off", trickle(5000, {{7000, QString()}, {7001, QString()}}),
        "TO", 12);
    row("a slow banner reaches its prompt past the limit", trickle(9000, {{9100, u"CONNECT"_s}}), "GD", 19);
    row("a flood ends at ten times the limit", trickle(30000, {{30001, QString()}}), "TO", 61);
    row("hang-up while text keeps coming", {{0, u"."_s}, {10, u"!"_s}, {20, u"."_s}}, "", 1);
    row("hang-up while text holds the limit off", trickle(4000, {{4000, u"!."_s}}), "", 9);
    row("hang-up beats a failure word in the same cycle", {{0, u"!NO CARRIER"_s}}, "", 0);
    row("hang-up beats the time limit", {{5000, u"!"_s}}, "", 0);
  }
  void outcomes() {
    QFETCH(QList<Step>, steps);
    QFETCH(QString, result);
    QFETCH(int, decidedAt);
    QFETCH(QString, rest);
    WaitRules rules(u"CONNECT"_s, 3, 0);
    QCOMPARE(rules.nextDeadline(), 3001);
    for (int i = 0; i < steps.size(); ++i) {
      const Step& step = steps.at(i);
      if (step.text.startsWith(u'!')) {
        rules.abort();
        rules.feed(step.text.mid(1), step.at);
      } else {
        rules.feed(step.text, step.at);
      }
      const std::optional<WaitResult> outcome = rules.tick(step.at);
      QCOMPARE(outcome.has_value(), i >= decidedAt);
      if (outcome) QCOMPARE(waitResultCode(*outcome), result);
      // The adapter sleeps until the deadline: it must never lie in the past of an open wait.
      if (!outcome) QVERIFY(rules.nextDeadline() > step.at);
    }
    QCOMPARE(rules.rest(), rest);
  }

  // Where the limit stands after text: the quiet gap after the last piece, within the given limit and the
  // cap.
  void deadlineFollowsTheText() {
    WaitRules rules(u"CONNECT"_s, 8, 1000);
    QCOMPARE(rules.nextDeadline(), 9001);
    rules.feed(u"banner"_s, 8500);
    QCOMPARE(rules.nextDeadline(), 10501);
    rules.feed(QString(), 9500);  // nothing new: the gap runs from the last text
    QCOMPARE(rules.nextDeadline(), 10501);
    rules.feed(u"more"_s, 80000);
    QCOMPARE(rules.nextDeadline(), 81001);
  }

  void unreadMailAcrossPieces() {
    WaitRules rules(u"＞"_s, 7, 0);
    rules.feed(QString(300, u'x') + u"未"_s, 0);
    QVERIFY(!rules.unreadMail());
    rules.feed(u"読メールがあります"_s, 10);
    QVERIFY(rules.unreadMail());
    rules.feed(u"\r\n"_s, 20);
    QVERIFY(rules.unreadMail());
  }
};

QUORRIN_TEST(TestWaitRules);
#include "tst_wait_rules.moc"
