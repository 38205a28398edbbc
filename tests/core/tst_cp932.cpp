#include "common/test_registry.h"
#include "core/cp932.h"

#include <QTest>

class TestCp932 : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void encode_data();
  void encode();
  void decoderJoinsSplitCharacters();
  void decode_data();
  void decode();
  void leadByteAtTheEndIsNoText();
};

void TestCp932::encode_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("complete");

  QTest::newRow("ascii command") << QStringLiteral("Go TOP\r") << QByteArray("Go TOP\r") << true;
  QTest::newRow("hiragana, fullwidth tilde")
      << QStringLiteral("あ～") << QByteArray("\x82\xa0\x81\x60") << true;
  QTest::newRow("wave dash") << QStringLiteral("\u301C") << QByteArray("\x81\x60") << true;
  QTest::newRow("minus sign") << QStringLiteral("\u2212") << QByteArray("\x81\x7c") << true;
  QTest::newRow("double vertical line") << QStringLiteral("\u2016") << QByteArray("\x81\x61") << true;
  QTest::newRow("cent, pound, not") << QStringLiteral("\u00A2\u00A3\u00AC")
                                    << QByteArray("\x81\x91\x81\x92\x81\xca") << true;
  QTest::newRow("yen sign, overline") << QStringLiteral("\u00A5\u203E") << QByteArray("\x5c\x7e") << true;
  QTest::newRow("half-width katakana")
      << QStringLiteral("ﾆﾌﾃｨｰ") << QByteArray("\xc6\xcc\xc3\xa8\xb0") << true;
  QTest::newRow("circled digit, box drawing")
      << QStringLiteral("①─") << QByteArray("\x87\x40\x84\x9f") << true;
  // The system's codec trades these three among themselves; the host gets each as its own byte.
  QTest::newRow("SUB, FS and DEL") << QStringLiteral("\x1a\x1c\x7f 表\x1a")
                                   << QByteArray("\x1a\x1c\x7f \x95\x5c\x1a") << true;
  QTest::newRow("emoji left out") << QStringLiteral("a\U0001F600b") << QByteArray("ab") << false;
  QTest::newRow("accented letter left out") << QStringLiteral("caf\u00E9!") << QByteArray("caf!") << false;
  QTest::newRow("hangul left out, kanji kept")
      << QStringLiteral("\uD55C漢") << QByteArray("\x8a\xbf") << false;
  QTest::newRow("lone surrogate left out")
      << QString(QChar(0xD800)) + QStringLiteral("x") << QByteArray("x") << false;
}

void TestCp932::encode() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QFETCH(bool, complete);
  bool ok = !complete;
  QCOMPARE(encodeCp932(text, &ok), bytes);
  QCOMPARE(ok, complete);
}

void TestCp932::decoderJoinsSplitCharacters() {
  Cp932Decoder decoder;
  QCOMPARE(decoder.decode(QByteArray("ab\x82")), QStringLiteral("ab"));
  QCOMPARE(decoder.decode(QByteArray("\xa0\x81")), QStringLiteral("あ"));
  QCOMPARE(decoder.decode(QByteArray("\x60\\~")), QStringLiteral("～\\~"));

  decoder.decode(QByteArray("\x82"));
  decoder.reset();
  QCOMPARE(decoder.decode(QByteArray("A")), QStringLiteral("A"));
}

void TestCp932::decode_data() {
  QTest::addColumn<QList<QByteArray>>("reads");
  QTest::addColumn<QString>("text");

  QTest::newRow("pair split across reads") << QList<QByteArray>{"ab\x82",
                                                                "\xa0"
                                                                "c"}
                                           << QStringLiteral("abあc");
  QTest::newRow("lead byte waits for its trail")
      << QList<QByteArray>{"A\x81", "", "\x40"} << QStringLiteral("A　");
  QTest::newRow("half-width katakana") << QList<QByteArray>{"\xb1\xdf\xa1"} << QStringLiteral("ｱﾟ｡");
  QTest::newRow("NEC and IBM extensions")
      << QList<QByteArray>{"\x87\x40\x87\x8a\x87\x54\xfa\x40\xed\x40"} << QStringLiteral("①㈱Ⅰⅰ纊");
  QTest::newRow("ASCII-looking trail bytes")
      << QList<QByteArray>{"\x83\x5c\x81\x5b"} << QStringLiteral("ソー");
  QTest::newRow("user-defined area") << QList<QByteArray>{"\xf0\x40"} << QStringLiteral("\uE000");
  QTest::newRow("bytes that start nothing")
      << QList<QByteArray>{"\x80\xa0\xfd\xfe\xff!"} << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD!");
  QTest::newRow("lead byte before a control")
      << QList<QByteArray>{"\x81\r\n"} << QStringLiteral("\uFFFD\r\n");
  QTest::newRow("lead byte before a bad trail, across reads")
      << QList<QByteArray>{"\x81", "\x7f"} << QStringLiteral("\uFFFD\x7f");
  QTest::newRow("unassigned pair keeps two places")
      << QList<QByteArray>{"x\x85\x40y"} << QStringLiteral("x\uFFFD\uFFFDy");
}

void TestCp932::decode() {
  QFETCH(QList<QByteArray>, reads);
  QFETCH(QString, text);
  Cp932Decoder decoder;
  QString decoded;
  for (const QByteArray& read : reads) decoded += decoder.decode(read);
  QCOMPARE(decoded, text);
  // The whole is code page 932 text exactly when the decoder found nothing to replace.
  QCOMPARE(isCp932(reads.join()), !text.contains(QChar(0xFFFD)));
}

void TestCp932::leadByteAtTheEndIsNoText() {
  QVERIFY(!isCp932(QByteArray("ab\x83")));
  QVERIFY(isCp932(QByteArray()));
}

QUORRIN_TEST(TestCp932);
#include "tst_cp932.moc"
