#include "common/test_registry.h"
#include "netmodem/telnet_choice.h"

#include <QTest>

Q_DECLARE_METATYPE(TelnetChoice::Verdict)

using Verdict = TelnetChoice::Verdict;

class TestTelnetChoice : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Rows: what the host sent in its first reads, and the verdict after each.
  void decidedByTheFirstBytes_data() {
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<Verdict>>("verdicts");
    QTest::newRow("telnet server negotiating at once")
        << QList<QByteArray>{QByteArray("\xFF\xFD\x18\xFF\xFB\x01", 6)} << QList<Verdict>{Verdict::Telnet};
    QTest::newRow("subnegotiation first")
        << QList<QByteArray>{QByteArray("\xFF\xFA\x18\x01\xFF\xF0", 6)} << QList<Verdict>{Verdict::Telnet};
    QTest::newRow("IAC alone in the first read")
        << QList<QByteArray>{QByteArray("\xFF"), QByteArray("\xFB\x01")}
        << QList<Verdict>{Verdict::Undecided, Verdict::Telnet};
    QTest::newRow("raw greeting") << QList<QByteArray>{QByteArray("Welcome\r\n")}
                                  << QList<Verdict>{Verdict::Raw};
    QTest::newRow("negotiation later in the call stays data")
        << QList<QByteArray>{QByteArray("Welcome\r\n"), QByteArray("\xFF\xFB\x61", 3)}
        << QList<Verdict>{Verdict::Raw, Verdict::Raw};
    QTest::newRow("0xFF data first") << QList<QByteArray>{QByteArray("\xFF\xFF\x01", 3)}
                                     << QList<Verdict>{Verdict::Raw};
    QTest::newRow("nothing in a read") << QList<QByteArray>{QByteArray(), QByteArray("\xFF\xFE\x01", 3)}
                                       << QList<Verdict>{Verdict::Undecided, Verdict::Telnet};
  }
  void decidedByTheFirstBytes() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<Verdict>, verdicts);
    TelnetChoice choice(1000);
    QByteArray sent;
    for (qsizetype i = 0; i < reads.size(); ++i) {
      if (choice.verdict() == Verdict::Undecided) sent += reads.at(i);
      QCOMPARE(choice.feed(reads.at(i)), verdicts.at(i));
    }
    // All the host sent until the verdict is held for the chosen way, and nothing after.
    QCOMPARE(choice.takeHeld(), sent);
    QCOMPARE(choice.nextDeadline(), std::nullopt);
  }

  // A host that says nothing at first is raw; one byte of IAC alone too.
  void quietHostIsRaw_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::newRow("silence") << QByteArray();
    QTest::newRow("IAC alone") << QByteArray("\xFF");
  }
  void quietHostIsRaw() {
    QFETCH(QByteArray, first);
    TelnetChoice choice(5000);
    QCOMPARE(choice.feed(first), Verdict::Undecided);
    QCOMPARE(choice.nextDeadline(), std::optional<qint64>(5000 + TelnetChoice::kWaitMs));
    QCOMPARE(choice.tick(5000 + TelnetChoice::kWaitMs - 1), Verdict::Undecided);
    QCOMPARE(choice.tick(5000 + TelnetChoice::kWaitMs), Verdict::Raw);
    QCOMPARE(choice.takeHeld(), first);
    QCOMPARE(choice.feed(QByteArray("\xFF\xFB\x01", 3)), Verdict::Raw);
  }
};

QUORRIN_TEST(TestTelnetChoice);
#include "tst_telnet_choice.moc"
