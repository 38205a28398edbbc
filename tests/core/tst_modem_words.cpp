#include "common/test_registry.h"
#include "core/modem_words.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<ModemResult>)

class TestModemWords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void splitter_data();
  void splitter();
  void results_data();
  void results();
  void everyResultReadBack();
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

// What a line from the modem says, in words or (with numbers) as after ATV0,
// and whether it ends a dial.
void TestModemWords::results_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<bool>("numbers");
  QTest::addColumn<std::optional<ModemResult>>("result");
  QTest::addColumn<bool>("dialFailed");
  const auto row = [](const char* name, const char* line, bool numbers, std::optional<ModemResult> result,
                      bool failed) {
    QTest::newRow(name) << QByteArray(line) << numbers << result << failed;
  };
  row("connect with speed", "CONNECT 57600", false, ModemResult::Connect, false);
  row("connect with protocol", "CONNECT/ARQ", false, ModemResult::Connect, false);
  row("a longer word is host text", "CONNECTION CLOSED", false, std::nullopt, false);
  row("no carrier, padded", "  NO CARRIER\r", false, ModemResult::NoCarrier, true);
  row("no dial tone", "NO DIAL TONE", false, ModemResult::NoDialTone, true);
  row("no dialtone, as other modems write it", "NO DIALTONE", false, ModemResult::NoDialTone, true);
  row("no answer", "NO ANSWER", false, ModemResult::NoAnswer, true);
  row("busy", "BUSY", false, ModemResult::Busy, true);
  row("error", "ERROR", false, ModemResult::Error, true);
  row("ok", "OK", false, ModemResult::Ok, false);
  row("a number is host text in words", "3", false, std::nullopt, false);
  row("a number after ATV0", "3", true, ModemResult::NoCarrier, true);
  row("a number no result has", "5", true, std::nullopt, false);
  row("lower case is not the modem's", "ok", false, std::nullopt, false);
}

void TestModemWords::results() {
  QFETCH(QByteArray, line);
  QFETCH(bool, numbers);
  QFETCH(std::optional<ModemResult>, result);
  QFETCH(bool, dialFailed);
  QCOMPARE(resultOf(line, numbers), result);
  QCOMPARE(result && resultWord(*result).dialFailed, dialFailed);
}

// Each word and number of the table reads back as its result, and a
// result's own word is the first the table gives it.
void TestModemWords::everyResultReadBack() {
  for (const ResultWord& word : resultWords()) {
    QCOMPARE(resultOf(word.word), word.result);
    QCOMPARE(resultOf(QByteArray::number(word.number), true), word.result);
    QCOMPARE(resultWord(word.result).number, word.number);
  }
  QCOMPARE(QByteArray(resultWord(ModemResult::NoDialTone).word), QByteArray("NO DIAL TONE"));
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
