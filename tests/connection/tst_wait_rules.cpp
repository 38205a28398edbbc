#include <QTest>

#include "common/test_registry.h"
#include "connection/wait_rules.h"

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
    row("expected text beats ERROR in one piece", {{0, u"ERROR\r\nCONNECT 9600\r\n"_s}}, "GD", 0,
        u" 9600\r\n"_s);
    row("ERROR decided before the expected text", {{0, u"ERROR\r\n"_s}, {10, u"CONNECT"_s}}, "ER", 0);
    row("expected text split over pieces", {{0, u"xx CON"_s}, {10, u"NE"_s}, {20, u"CT"_s}}, "GD", 2);
    row("failure word split after a long text",
        {{0, QString(5000, u'.') + u"NO C"_s}, {10, u"ARR"_s}, {20, u"IER\r\n"_s}}, "NC", 2);
    row("BUSY before NO CARRIER", {{0, u"BUSY\r\nNO CARRIER\r\n"_s}}, "BY", 0);
    row("NO DIAL TONE", {{0, u"NO DIAL TONE\r\n"_s}}, "ND", 0);
    row("a flood does not hold off the time limit",
        {{1000, u"."_s}, {2000, u"."_s}, {3000, u"."_s}, {3001, u"."_s}, {3500, u"."_s}}, "TO", 3);
    row("the time limit is more than its seconds", {{3000, QString()}, {3001, QString()}}, "TO", 1);
    row("hang-up while text keeps coming", {{0, u"."_s}, {10, u"!"_s}, {20, u"."_s}}, "", 1);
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
        rules.feed(step.text.mid(1));
      } else {
        rules.feed(step.text);
      }
      const std::optional<QString> outcome = rules.tick(step.at);
      QCOMPARE(outcome.has_value(), i >= decidedAt);
      if (outcome) QCOMPARE(*outcome, result);
    }
    QCOMPARE(rules.rest(), rest);
  }

  void unreadMailAcrossPieces() {
    WaitRules rules(u"＞"_s, 7, 0);
    rules.feed(QString(300, u'x') + u"未"_s);
    QVERIFY(!rules.unreadMail());
    rules.feed(u"読メールがあります"_s);
    QVERIFY(rules.unreadMail());
    rules.feed(u"\r\n"_s);
    QVERIFY(rules.unreadMail());
  }
};

QUORRIN_TEST(TestWaitRules);
#include "tst_wait_rules.moc"
