#include "common/test_registry.h"
#include "core/line_settings.h"

#include <QTest>

using Parity = LineParameters::Parity;
using StopBits = LineParameters::StopBits;
Q_DECLARE_METATYPE(std::optional<LineParameters>)

class TestLineSettings : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parse_data();
  void parse();
};

void TestLineSettings::parse_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::optional<LineParameters>>("expected");
  const auto ok = [](int speed, Parity parity, int data, StopBits stop) {
    return std::optional<LineParameters>(LineParameters{speed, parity, data, stop});
  };
  const std::optional<LineParameters> invalid;

  QTest::newRow("modem default") << QStringLiteral("2400,n,8,1") << ok(2400, Parity::None, 8, StopBits::One);
  QTest::newRow("fastest offered") << QStringLiteral("57600,n,8,1")
                                   << ok(57600, Parity::None, 8, StopBits::One);
  QTest::newRow("lowest") << QStringLiteral("110,n,8,2") << ok(110, Parity::None, 8, StopBits::Two);
  QTest::newRow("highest") << QStringLiteral("921600,n,8,1") << ok(921600, Parity::None, 8, StopBits::One);
  QTest::newRow("even 7") << QStringLiteral("9600,e,7,1") << ok(9600, Parity::Even, 7, StopBits::One);
  QTest::newRow("upper case odd") << QStringLiteral("4800,O,7,2") << ok(4800, Parity::Odd, 7, StopBits::Two);
  QTest::newRow("mark") << QStringLiteral("1200,m,8,1") << ok(1200, Parity::Mark, 8, StopBits::One);
  QTest::newRow("space") << QStringLiteral("1200,S,8,1") << ok(1200, Parity::Space, 8, StopBits::One);
  QTest::newRow("five bits, 1.5 stop")
      << QStringLiteral("300,n,5,1.5") << ok(300, Parity::None, 5, StopBits::OneAndHalf);
  QTest::newRow("blanks around fields")
      << QStringLiteral(" 19200 , n , 8 , 1 ") << ok(19200, Parity::None, 8, StopBits::One);

  QTest::newRow("empty") << QString() << invalid;
  QTest::newRow("three fields") << QStringLiteral("2400,n,8") << invalid;
  QTest::newRow("five fields") << QStringLiteral("2400,n,8,1,x") << invalid;
  QTest::newRow("speed not standard") << QStringLiteral("2401,n,8,1") << invalid;
  QTest::newRow("speed too low") << QStringLiteral("50,n,8,1") << invalid;
  QTest::newRow("speed signed") << QStringLiteral("+2400,n,8,1") << invalid;
  QTest::newRow("speed with letters") << QStringLiteral("2400bps,n,8,1") << invalid;
  QTest::newRow("speed full-width digits") << QStringLiteral("２４００,n,8,1") << invalid;
  QTest::newRow("unknown parity") << QStringLiteral("2400,x,8,1") << invalid;
  QTest::newRow("parity word") << QStringLiteral("2400,none,8,1") << invalid;
  QTest::newRow("four data bits") << QStringLiteral("2400,n,4,1") << invalid;
  QTest::newRow("nine data bits") << QStringLiteral("2400,n,9,1") << invalid;
  QTest::newRow("three stop bits") << QStringLiteral("2400,n,8,3") << invalid;
  QTest::newRow("stop written 1.0") << QStringLiteral("2400,n,8,1.0") << invalid;
  QTest::newRow("blank inside field") << QStringLiteral("24 00,n,8,1") << invalid;
  QTest::newRow("semicolons") << QStringLiteral("2400;n;8;1") << invalid;
}

void TestLineSettings::parse() {
  QFETCH(QString, text);
  QFETCH(std::optional<LineParameters>, expected);
  QCOMPARE(parseLineSettings(text), expected);
}

QUORRIN_TEST(TestLineSettings);
#include "tst_line_settings.moc"
