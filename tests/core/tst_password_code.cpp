#include "common/test_registry.h"
#include "core/password_code.h"

#include <QTest>

class TestPasswordCode : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void encode_data();
  void encode();
  void decode_data();
  void decode();
  void everyStorableCharacterComesBack();
};

void TestPasswordCode::encode_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("storable");
  QTest::addColumn<QString>("code");
  QTest::newRow("abc") << QStringLiteral("abc") << true << QStringLiteral("979899");
  QTest::newRow("empty") << QString() << true << QString();
  QTest::newRow("upper case, digits, blank")
      << QStringLiteral("AZ09 ") << true << QStringLiteral("6590485732");
  QTest::newRow("line feed, the lowest code") << QStringLiteral("\n") << true << QStringLiteral("10");
  QTest::newRow("tab, one digit") << QStringLiteral("A\t") << false << QString();
  QTest::newRow("lower-case d, three digits") << QStringLiteral("abcd") << false << QString();
  QTest::newRow("half-width katakana") << QStringLiteral("ｱｲ") << false << QString();
  QTest::newRow("double-byte") << QStringLiteral("パス") << false << QString();
}

void TestPasswordCode::encode() {
  QFETCH(QString, password);
  QFETCH(bool, storable);
  QFETCH(QString, code);
  const std::optional<QString> encoded = encodePasswordCode(password);
  QCOMPARE(encoded.has_value(), storable);
  if (storable) QCOMPARE(*encoded, code);
}

void TestPasswordCode::decode_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("password");
  QTest::newRow("abc") << QStringLiteral("979899") << QStringLiteral("abc");
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("odd length: last piece alone") << QStringLiteral("65666") << QStringLiteral("AB\x06");
  QTest::newRow("one digit") << QStringLiteral("9") << QStringLiteral("\t");
  QTest::newRow("piece that is not a number is skipped") << QStringLiteral("97x899") << QStringLiteral("ac");
  QTest::newRow("sign is not a number") << QStringLiteral("-165") << QStringLiteral("A");
}

void TestPasswordCode::decode() {
  QFETCH(QString, code);
  QFETCH(QString, password);
  QCOMPARE(decodePasswordCode(code), password);
}

void TestPasswordCode::everyStorableCharacterComesBack() {
  QString all;
  for (char16_t c = 10; c <= 99; ++c) all += QChar(c);
  const std::optional<QString> code = encodePasswordCode(all);
  QVERIFY(code);
  QCOMPARE(code->size(), 2 * all.size());
  QCOMPARE(decodePasswordCode(*code), all);
}

QUORRIN_TEST(TestPasswordCode);
#include "tst_password_code.moc"
