#include "common/test_registry.h"
#include "core/cp932.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "core/emulation/unicode_width.h"
#include "core/euc_jp_codec.h"
#include "core/text_decoder.h"

#include <QTest>

namespace {

const QString kFffd(QChar(0xFFFD));

QString fffd(int count) { return kFffd.repeated(count); }

}  // namespace

class TestTextCodecs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void decode_data();
  void decode();
  void eucJpReadsJisX0208AsCodePage932Does();
  void encode_data();
  void encode();
  void width_data();
  void width();
  void screen_data();
  void screen();
};

void TestTextCodecs::decode_data() {
  QTest::addColumn<TextEncoding>("encoding");
  QTest::addColumn<QList<QByteArray>>("reads");
  QTest::addColumn<QString>("text");

  const auto utf8 = TextEncoding::Utf8;
  QTest::newRow("utf-8: three bytes split over three reads")
      << utf8 << QList<QByteArray>{"a\xe3", "\x81", "\x82z"} << QStringLiteral("aあz");
  QTest::newRow("utf-8: four bytes split")
      << utf8 << QList<QByteArray>{"\xf0\x9f", "\x98\x80"} << QStringLiteral("\U0001F600");
  QTest::newRow("utf-8: combining mark, two bytes split")
      << utf8 << QList<QByteArray>{"e\xcc", "\x81"} << QStringLiteral("e\u0301");
  // The Unicode standard's own example of maximal subparts (table 3-8).
  QTest::newRow("utf-8: maximal subparts")
      << utf8 << QList<QByteArray>{"\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64"}
      << QStringLiteral("a") + fffd(3) + QStringLiteral("b") + kFffd + QStringLiteral("c") + fffd(2) +
             QStringLiteral("d");
  QTest::newRow("utf-8: overlong, surrogate, beyond U+10FFFF")
      << utf8 << QList<QByteArray>{"\xc0\xaf|\xe0\x80\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|"}
      << fffd(2) + u'|' + fffd(3) + u'|' + fffd(3) + u'|' + fffd(4) + u'|';
  QTest::newRow("utf-8: a sequence cut short by a control, across reads")
      << utf8 << QList<QByteArray>{"\xe3\x81", "\r\n"} << kFffd + QStringLiteral("\r\n");
  QTest::newRow("utf-8: stray bytes") << utf8 << QList<QByteArray>{"\x80\xfe\xff!"} << fffd(3) + u'!';

  const auto euc = TextEncoding::EucJp;
  QTest::newRow("euc-jp: JIS X 0208 pair split")
      << euc << QList<QByteArray>{"a\xa4", "\xa2\xb4\xc1"} << QStringLiteral("aあ漢");
  QTest::newRow("euc-jp: half-width katakana behind SS2, split")
      << euc << QList<QByteArray>{"\x8e", "\xb1\x8e\xdf"} << QStringLiteral("ｱﾟ");
  QTest::newRow("euc-jp: JIS X 0212 behind SS3, byte by byte")
      << euc << QList<QByteArray>{"\x8f", "\xb0", "\xa1", "!"} << QStringLiteral("丂!");
  QTest::newRow("euc-jp: wave dash and circled digit as code page 932 reads them")
      << euc << QList<QByteArray>{"\xa1\xc1\xad\xa1"} << QStringLiteral("～①");
  QTest::newRow("euc-jp: unassigned pair keeps two places")
      << euc << QList<QByteArray>{"x\xa9\xa1y"} << QStringLiteral("x") + fffd(2) + QStringLiteral("y");
  QTest::newRow("euc-jp: lead byte before ASCII")
      << euc << QList<QByteArray>{"\xa4", "A"} << kFffd + QStringLiteral("A");
  QTest::newRow("euc-jp: SS2 before no katakana, SS3 cut short")
      << euc << QList<QByteArray>{"\x8e\x41\x8f\xb0\r"} << kFffd + QStringLiteral("A") + fffd(2) + u'\r';
  QTest::newRow("euc-jp: bytes that start nothing")
      << euc << QList<QByteArray>{"\x80\xa0\xff!"} << fffd(3) + u'!';

  QTest::newRow("cp932 through the same interface")
      << TextEncoding::Cp932 << QList<QByteArray>{"\x82", "\xa0"} << QStringLiteral("あ");
}

void TestTextCodecs::decode() {
  QFETCH(TextEncoding, encoding);
  QFETCH(QList<QByteArray>, reads);
  QFETCH(QString, text);
  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(encoding);
  QString decoded;
  for (const QByteArray& read : reads) decoded += decoder->decode(read);
  QCOMPARE(decoded, text);
  // All of it at once reads the same.
  QCOMPARE(makeTextDecoder(encoding)->decode(reads.join()), text);
}

// The table comes from ICU's EUC-JP converter; the same JIS row and cell,
// reached through code page 932's arithmetic, must give the same character
// wherever both have one, and the whole of JIS X 0208 must be there.
void TestTextCodecs::eucJpReadsJisX0208AsCodePage932Does() {
  int both = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      const char euc[2] = {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
      const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
      const int trail = row % 2 ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E;
      const char sjis[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const QString fromEuc = EucJpDecoder().decode(QByteArray(euc, 2));
      const QString fromSjis = Cp932Decoder().decode(QByteArray(sjis, 2));
      if (fromEuc.contains(kFffd) || fromSjis.contains(kFffd)) continue;
      ++both;
      QVERIFY2(
          fromEuc == fromSjis,
          qPrintable(QStringLiteral("row %1 cell %2: %3 / %4").arg(row).arg(cell).arg(fromEuc, fromSjis)));
    }
  }
  QVERIFY2(both >= 6879, qPrintable(QString::number(both)));  // JIS X 0208's characters
}

void TestTextCodecs::encode_data() {
  QTest::addColumn<TextEncoding>("encoding");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("complete");

  const auto utf8 = TextEncoding::Utf8;
  QTest::newRow("utf-8: Japanese, accent, emoji")
      << utf8 << QStringLiteral("あé\U0001F600\r") << QByteArray("\xe3\x81\x82\xc3\xa9\xf0\x9f\x98\x80\r")
      << true;
  QTest::newRow("utf-8: lone surrogate left out")
      << utf8 << QString(QChar(0xDC00)) + QStringLiteral("x") << QByteArray("x") << false;
  const auto euc = TextEncoding::EucJp;
  QTest::newRow("euc-jp: kana, kanji, half-width katakana")
      << euc << QStringLiteral("あ漢ｱ") << QByteArray("\xa4\xa2\xb4\xc1\x8e\xb1") << true;
  QTest::newRow("euc-jp: JIS X 0212") << euc << QStringLiteral("丂") << QByteArray("\x8f\xb0\xa1") << true;
  QTest::newRow("euc-jp: wave dash as typed, and as code page 932 holds it")
      << euc << QStringLiteral("\u301C\uFF5E") << QByteArray("\xa1\xc1\xa1\xc1") << true;
  QTest::newRow("euc-jp: hangul and emoji left out")
      << euc << QStringLiteral("a\uD55C\U0001F600b") << QByteArray("ab") << false;
  QTest::newRow("cp932 as ever") << TextEncoding::Cp932 << QStringLiteral("あ\uD55C")
                                 << QByteArray("\x82\xa0") << false;
}

void TestTextCodecs::encode() {
  QFETCH(TextEncoding, encoding);
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QFETCH(bool, complete);
  bool ok = !complete;
  QCOMPARE(encodeText(encoding, text, &ok), bytes);
  QCOMPARE(ok, complete);
}

void TestTextCodecs::width_data() {
  QTest::addColumn<QString>("characters");
  QTest::addColumn<int>("narrow");  // with ambiguous characters narrow
  QTest::addColumn<int>("wide");    // with them wide

  QTest::newRow("ASCII") << QStringLiteral("A~ ") << 1 << 1;
  QTest::newRow("half-width katakana") << QStringLiteral("ｱﾟ") << 1 << 1;
  QTest::newRow("kana, kanji, full-width, emoji") << QStringLiteral("あ漢Ａ丂\U0001F600") << 2 << 2;
  QTest::newRow("ambiguous: box drawing, Greek, circled digit, symbols")
      << QStringLiteral("─┼αΩ①※○") << 1 << 2;
  QTest::newRow("neutral letters") << QStringLiteral("śЂא") << 1 << 1;
  QTest::newRow("replacement of a bad byte") << kFffd << 1 << 1;
  QTest::newRow("combining marks and zero-width format")
      << QStringLiteral("\u0301\u3099\u20DD\u200B\u200D") << 0 << 0;
}

void TestTextCodecs::width() {
  QFETCH(QString, characters);
  QFETCH(int, narrow);
  QFETCH(int, wide);
  for (const char32_t ch : characters.toUcs4()) {
    QCOMPARE(unicodeCellWidth(ch, false), narrow);
    QCOMPARE(unicodeCellWidth(ch, true), wide);
  }
}

void TestTextCodecs::screen_data() {
  QTest::addColumn<CallText>("call");
  QTest::addColumn<QString>("host");
  QTest::addColumn<QString>("row");
  QTest::addColumn<int>("column");  // the cursor's afterwards

  const CallText utf8{.encoding = TextEncoding::Utf8};
  const CallText utf8Wide{.encoding = TextEncoding::Utf8, .ambiguousWide = true};
  QTest::newRow("box drawing narrow") << utf8 << QStringLiteral("─x") << QStringLiteral("─x") << 2;
  QTest::newRow("box drawing wide") << utf8Wide << QStringLiteral("─x") << QStringLiteral("─x") << 3;
  QTest::newRow("code page 932 keeps its widths")
      << CallText{} << QStringLiteral("─αx") << QStringLiteral("─αx") << 5;
  QTest::newRow("mark composes into the cell before")
      << utf8 << QStringLiteral("e\u0301か\u3099!") << QStringLiteral("éが!") << 4;
  QTest::newRow("mark with nothing to join is dropped")
      << utf8 << QStringLiteral("\u0301x\u20DDあ\u0301y") << QStringLiteral("xあy") << 4;
  QTest::newRow("zero-width space takes no column")
      << utf8 << QStringLiteral("a\u200Bb") << QStringLiteral("ab") << 2;
  QTest::newRow("mark after the last column joins it")
      << utf8 << QStringLiteral("\x1b[1;10He\u0301") << QStringLiteral("         é") << 9;
}

void TestTextCodecs::screen() {
  QFETCH(CallText, call);
  QFETCH(QString, host);
  QFETCH(QString, row);
  QFETCH(int, column);
  Terminal terminal(3, 10);
  terminal.setCallText(call);
  terminal.feed(host);
  QCOMPARE(rowText(terminal.screen(), 0), row);
  QCOMPARE(terminal.state().cursorColumn(), column);
  QCOMPARE(terminal.state().cursorRow(), 0);
}

QUORRIN_TEST(TestTextCodecs);
#include "tst_text_codecs.moc"
