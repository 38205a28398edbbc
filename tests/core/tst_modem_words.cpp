#include "common/test_registry.h"
#include "core/modem_words.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<bool>)

class TestModemWords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void splitter_data();
  void splitter();
  void carrier_data();
  void carrier();
  void hangUpCommand();
  void dialCommand();
  void carrierOfALineWithoutModemLines_data();
  void carrierOfALineWithoutModemLines();
};

void TestModemWords::splitter_data() {
  QTest::addColumn<QList<QByteArray>>("chunks");
  QTest::addColumn<QList<QByteArray>>("lines");

  QTest::newRow("crlf") << QList<QByteArray>{"\r\nCONNECT 2400\r\n"} << QList<QByteArray>{"CONNECT 2400"};
  QTest::newRow("split word") << QList<QByteArray>{"\r\nNO CAR", "RIER\r", "\n"}
                              << QList<QByteArray>{"NO CARRIER"};
  QTest::newRow("lf only, two lines") << QList<QByteArray>{"OK\nBUSY\n"} << QList<QByteArray>{"OK", "BUSY"};
  QTest::newRow("unfinished line waits") << QList<QByteArray>{"CONNECT"} << QList<QByteArray>{};
  QTest::newRow("overlong line skipped whole")
      << QList<QByteArray>{QByteArray(70, 'x'), QByteArray(20, 'y') + "\r\nOK\r\n"}
      << QList<QByteArray>{"OK"};
}

void TestModemWords::splitter() {
  QFETCH(QList<QByteArray>, chunks);
  QFETCH(QList<QByteArray>, lines);
  ByteLineSplitter splitter;
  QList<QByteArray> got;
  for (const QByteArray& chunk : chunks) got += splitter.feed(chunk);
  QCOMPARE(got, lines);
}

void TestModemWords::carrier_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<std::optional<bool>>("carrier");
  QTest::newRow("connect") << QByteArray("CONNECT") << std::optional<bool>(true);
  QTest::newRow("connect speed") << QByteArray("CONNECT 57600") << std::optional<bool>(true);
  QTest::newRow("connect protocol") << QByteArray("CONNECT/ARQ") << std::optional<bool>(true);
  QTest::newRow("no carrier") << QByteArray("NO CARRIER") << std::optional<bool>(false);
  QTest::newRow("padded") << QByteArray(" NO CARRIER ") << std::optional<bool>(false);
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
  QVERIFY(isHangUpCommand("ath"));
  QVERIFY(isHangUpCommand("+++ATH0"));
  QVERIFY(!isHangUpCommand("ATH1"));
  QVERIFY(!isHangUpCommand("ATDT0120"));
  QVERIFY(!isHangUpCommand("WHATH0"));
}

void TestModemWords::dialCommand() {
  for (const char* dial : {"ATDT0120-00-0003", "atd host:23", "AT&D2DP123", "  ATX4 DT 1 "})
    QVERIFY2(isDialCommand(dial), dial);
  for (const char* other : {"AT&D2", "AT\\D1", "ATE1V1", "AT+IFC=2,2", "DIAL", "ATH0", ""})
    QVERIFY2(!isDialCommand(other), other);
}

// What goes each way, in order: "<" from the modem, ">" to it.
void TestModemWords::carrierOfALineWithoutModemLines_data() {
  QTest::addColumn<QList<QByteArray>>("traffic");
  QTest::addColumn<bool>("carrier");
  const QByteArray connect("<\r\nCONNECT 2400\r\n");
  QTest::newRow("CONNECT brings it") << QList<QByteArray>{connect} << true;
  QTest::newRow("NO CARRIER ends it") << QList<QByteArray>{connect, "<\r\nNO CARRIER\r\n"} << false;
  QTest::newRow("a hang-up sent ends nothing") << QList<QByteArray>{connect, ">+++", ">ATH0\r"} << true;
  QTest::newRow("the modem's OK to it does")
      << QList<QByteArray>{connect, ">+++", "<\r\nOK\r\n", ">ATH0\r", "<ATH0\r\r\nO", "<K\r\n"} << false;
  QTest::newRow("OK to the escape alone keeps it")
      << QList<QByteArray>{connect, ">+++", "<\r\nOK\r\n"} << true;
  QTest::newRow("typing before the escape")
      << QList<QByteArray>{connect, ">y", ">+++", ">ATH0\r", "<\r\nOK\r\n"} << false;
  QTest::newRow("ERROR to it, then a later OK")
      << QList<QByteArray>{connect, ">ATH0\r", "<\r\nERROR\r\n", "<\r\nOK\r\n"} << true;
  QTest::newRow("host text OK in the call") << QList<QByteArray>{connect, "<OK\r\n"} << true;
}

void TestModemWords::carrierOfALineWithoutModemLines() {
  QFETCH(QList<QByteArray>, traffic);
  QFETCH(bool, carrier);
  WordCarrier words;
  for (const QByteArray& piece : traffic) {
    if (piece.startsWith('<')) {
      words.fromModem(piece.mid(1));
    } else {
      words.toModem(piece.mid(1));
    }
  }
  QCOMPARE(words.carrier(), carrier);
}

QUORRIN_TEST(TestModemWords);
#include "tst_modem_words.moc"
