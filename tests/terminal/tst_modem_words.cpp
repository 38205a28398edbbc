/*
 * Checks how modem replies are recognised in a byte stream: ByteLineSplitter cuts arriving chunks
 * into lines, carrierFromResultWord tells what a line says about the carrier, and isHangUpCommand
 * picks out outgoing commands that end a call. The first two are table-driven; the parts are
 * tested separately, not chained.
 */
#include "common/test_registry.h"
#include "terminal/modem_words.h"

#include <QTest>

// Lets the optional type be used as a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(std::optional<bool>)

class TestModemWords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void splitter_data();
  void splitter();
  void carrier_data();
  void carrier();
  void hangUpCommand();
};

void TestModemWords::splitter_data() {
  QTest::addColumn<QList<QByteArray>>("chunks");
  QTest::addColumn<QList<QByteArray>>("lines");

  // The leading line end yields no empty line.
  QTest::newRow("crlf") << QList<QByteArray>{"\r\nCONNECT 2400\r\n"} << QList<QByteArray>{"CONNECT 2400"};
  // The CR ends the line and the LF in the next chunk must not add another.
  QTest::newRow("split word") << QList<QByteArray>{"\r\nNO CAR", "RIER\r", "\n"}
                              << QList<QByteArray>{"NO CARRIER"};
  QTest::newRow("lf only, two lines") << QList<QByteArray>{"OK\nBUSY\n"} << QList<QByteArray>{"OK", "BUSY"};
  QTest::newRow("unfinished line waits") << QList<QByteArray>{"CONNECT"} << QList<QByteArray>{};
  // Neither the 70 bytes nor the 20 that finish the same line may come out as a line; the splitter
  // recovers at the line end.
  QTest::newRow("overlong line skipped whole")
      << QList<QByteArray>{QByteArray(70, 'x'), QByteArray(20, 'y') + "\r\nOK\r\n"}
      << QList<QByteArray>{"OK"};
}

void TestModemWords::splitter() {
  QFETCH(QList<QByteArray>, chunks);
  QFETCH(QList<QByteArray>, lines);
  ByteLineSplitter splitter;
  QList<QByteArray> got;
  // One splitter takes the chunks in order, as its state joins them.
  for (const QByteArray& chunk : chunks) got += splitter.feed(chunk);
  QCOMPARE(got, lines);
}

void TestModemWords::carrier_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<std::optional<bool>>("carrier");
  QTest::newRow("connect") << QByteArray("CONNECT") << std::optional<bool>(true);
  QTest::newRow("connect speed") << QByteArray("CONNECT 57600") << std::optional<bool>(true);
  // Something other than a letter may follow the word, so this counts while CONNECTION does not.
  QTest::newRow("connect protocol") << QByteArray("CONNECT/ARQ") << std::optional<bool>(true);
  QTest::newRow("no carrier") << QByteArray("NO CARRIER") << std::optional<bool>(false);
  QTest::newRow("padded") << QByteArray(" NO CARRIER ") << std::optional<bool>(false);
  // An empty optional means the line says nothing about the carrier, which is not the same as
  // false, a lost carrier.
  QTest::newRow("ok") << QByteArray("OK") << std::optional<bool>();
  QTest::newRow("busy") << QByteArray("BUSY") << std::optional<bool>();
  QTest::newRow("word inside text") << QByteArray("CONNECTION CLOSED") << std::optional<bool>();
  QTest::newRow("host text") << QByteArray("PLEASE CONNECT LATER") << std::optional<bool>();
}

void TestModemWords::carrier() {
  QFETCH(QByteArray, line);
  QFETCH(std::optional<bool>, carrier);
  QCOMPARE(carrierFromResultWord(line), carrier);
}

void TestModemWords::hangUpCommand() {
  QVERIFY(isHangUpCommand("ATH0"));
  // Case does not matter, and a missing digit counts as 0.
  QVERIFY(isHangUpCommand("ath"));
  QVERIFY(isHangUpCommand("+++ATH0"));
  QVERIFY(!isHangUpCommand("ATH1"));
  QVERIFY(!isHangUpCommand("ATDT0120"));
  // The command must start the text, apart from a +++ escape; "ATH0" inside a word is not enough.
  QVERIFY(!isHangUpCommand("WHATH0"));
}

QUORRIN_TEST(TestModemWords);
#include "tst_modem_words.moc"
