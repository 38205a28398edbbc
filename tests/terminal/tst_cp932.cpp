/*
 * Checks the conversion between Unicode text and CP932 bytes in both directions. Encoding is
 * table-driven, each row giving the text, the expected bytes and whether all of the text could be
 * encoded. Decoding is tested as a stream, since one decoder object carries an unfinished
 * character from call to call.
 */
#include "common/test_registry.h"
#include "terminal/cp932.h"

#include <QTest>

class TestCp932 : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void encode_data();
  void encode();
  void decoderJoinsSplitCharacters();
};

void TestCp932::encode_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("complete");

  QTest::newRow("ascii command") << QStringLiteral("Go TOP\r") << QByteArray("Go TOP\r") << true;
  QTest::newRow("hiragana, fullwidth tilde")
      << QStringLiteral("あ～") << QByteArray("\x82\xa0\x81\x60") << true;
  // From here on, variants that share a code with another character still count as complete.
  QTest::newRow("wave dash") << QStringLiteral("\u301C") << QByteArray("\x81\x60") << true;
  QTest::newRow("minus sign") << QStringLiteral("\u2212") << QByteArray("\x81\x7c") << true;
  QTest::newRow("double vertical line") << QStringLiteral("\u2016") << QByteArray("\x81\x61") << true;
  QTest::newRow("cent, pound, not") << QStringLiteral("\u00A2\u00A3\u00AC")
                                    << QByteArray("\x81\x91\x81\x92\x81\xca") << true;
  // These two become the single bytes 5C and 7E, which the decoder gives back as a backslash and
  // an ASCII tilde, so they do not survive a round trip.
  QTest::newRow("yen sign, overline") << QStringLiteral("\u00A5\u203E") << QByteArray("\x5c\x7e") << true;
  QTest::newRow("half-width katakana")
      << QStringLiteral("ﾆﾌﾃｨｰ") << QByteArray("\xc6\xcc\xc3\xa8\xb0") << true;
  QTest::newRow("circled digit, box drawing")
      << QStringLiteral("①─") << QByteArray("\x87\x40\x84\x9f") << true;
  // A character without a code is left out, with no substitute byte, and the flag turns false.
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
  // Starts as the opposite of the expected value, so the test fails if encodeCp932 leaves the flag
  // unset.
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
  // A leftover 82 could swallow the A, because 41 lies in the range of second bytes.
  QCOMPARE(decoder.decode(QByteArray("A")), QStringLiteral("A"));
}

QUORRIN_TEST(TestCp932);
#include "tst_cp932.moc"
