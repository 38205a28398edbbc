#include "common/settings_samples.h"
#include "common/test_registry.h"
#include "core/settings_file.h"

#include <QTest>

Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(SettingsFileError::Kind)
Q_DECLARE_METATYPE(SettingsFieldRefusal::Reason)

class TestSettingsFile : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void roundTrip_data();
  void roundTrip();
  void defaultsAreWrittenExactly();
  void readingIsLiberalAboutLineEnds_data();
  void readingIsLiberalAboutLineEnds();
  void malformed_data();
  void malformed();
  void refusals_data();
  void refusals();
  void jisCodePointsAreWrittenAsCp932();
  void asciiControlsAreTheirOwnBytes();
  void listCountAndItems();
  void untouchedFieldsKeepTheirBytes();
};

void TestSettingsFile::roundTrip_data() {
  QTest::addColumn<int>("items");
  QTest::newRow("all lists empty") << 0;
  QTest::newRow("one item each") << 1;
  QTest::newRow("fifty items each") << 50;
}

void TestSettingsFile::roundTrip() {
  QFETCH(int, items);
  const Settings record = sampleSettings(items);
  const SerializedSettings written = serializeSettingsFile(record);
  QVERIFY(written.ok());
  QVERIFY(written.bytes.endsWith("\"L_Yes\"\r\n"));
  QCOMPARE(written.bytes.count('\n'), written.bytes.count("\r\n"));
  QCOMPARE(fileLines(written.bytes).size(), 25 + 4 * items);

  const ParsedSettings read = parseSettingsFile(written.bytes);
  QVERIFY(read.ok());
  QCOMPARE(read.settings, record);
  QCOMPARE(serializeSettingsFile(read.settings).bytes, written.bytes);
}

void TestSettingsFile::defaultsAreWrittenExactly() {
  const QByteArray expected = QByteArrayLiteral(
      "\"\"\r\n\"\"\r\n"
      "\"\xC4\xB0\xDD\xC0\xDE\xB2\xD4\xD9\"\r\n"  // ﾄｰﾝﾀﾞｲﾔﾙ
      "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
      "\"\"\r\n"
      "\"57600,n,8,1\"\r\n"
      "\"FENICS-LOAD3\"\r\n"
      "\"\"\r\n\"\"\r\n"
      "\"0\"\r\n\"0\"\r\n"
      "0\r\n15\r\n"
      "\"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E\"\r\n"  // ＭＳ ゴシック
      "1\r\n"
      "\"0\"\r\n\"0\"\r\n"
      "\"D_No\"\r\n\"G_No\"\r\n\"M_No\"\r\n\"L_No\"\r\n");
  QCOMPARE(serializeSettingsFile(Settings::defaults()).bytes, expected);
}

void TestSettingsFile::readingIsLiberalAboutLineEnds_data() {
  const QByteArray strict = serializeSettingsFile(sampleSettings(2)).bytes;
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("LF only") << QByteArray(strict).replace("\r\n", "\n");
  QTest::newRow("last line without its line end") << strict.chopped(2);
  QTest::newRow("blanks around texts and integers")
      << QByteArray(strict).replace("\"D_Yes\"", " \"D_Yes\"\t").replace("\r\n14\r\n", "\r\n 14 \r\n");
  QTest::newRow("lines after the last item") << strict + "\r\nextra\r\n";
}

void TestSettingsFile::readingIsLiberalAboutLineEnds() {
  QFETCH(QByteArray, bytes);
  const ParsedSettings read = parseSettingsFile(bytes);
  QVERIFY(read.ok());
  QCOMPARE(read.settings, sampleSettings(2));
}

void TestSettingsFile::malformed_data() {
  // The defaults' file: lists empty, so line 14 is the GO count, 16 ScreenBack, 19 CommPort.
  const QList<QByteArray> lines = fileLines(serializeSettingsFile(Settings::defaults()).bytes);
  const auto with = [&lines](int line, const QByteArray& content) {
    QList<QByteArray> changed = lines;
    changed[line - 1] = content;
    return crlfJoined(changed);
  };
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("line");
  QTest::addColumn<SettingsFileError::Kind>("kind");
  using K = SettingsFileError::Kind;
  QTest::newRow("count not a number") << with(14, "\"x\"") << 14 << K::CountNotANumber;
  QTest::newRow("count with a sign") << with(14, "\"+1\"") << 14 << K::CountNotANumber;
  QTest::newRow("count above 50") << with(15, "\"51\"") << 15 << K::CountOutOfRange;
  QTest::newRow("empty file") << QByteArray() << 1 << K::EndsEarly;
  QTest::newRow("ends after line 20") << crlfJoined(lines.mid(0, 20)) << 21 << K::EndsEarly;
  QTest::newRow("ends inside a list") << crlfJoined(lines.mid(0, 13) << "\"2\""
                                                                     << "\"ONE\"")
                                      << 16 << K::EndsEarly;
  QTest::newRow("text without quotes") << with(3, "\xC4\xB0\xDD") << 3 << K::NotQuotedText;
  QTest::newRow("text with one quote") << with(12, "\"GHA01234") << 12 << K::NotQuotedText;
  QTest::newRow("text with a quote inside") << with(12, "\"GHA\"01234\"") << 12 << K::NotQuotedText;
  QTest::newRow("text followed by more") << with(12, "\"GHA\", 1") << 12 << K::NotQuotedText;
  QTest::newRow("integer in quotes") << with(16, "\"0\"") << 16 << K::NotInteger;
  QTest::newRow("integer beyond 16 bits") << with(17, "40000") << 17 << K::NotInteger;
  QTest::newRow("integer not a number") << with(19, "COM1") << 19 << K::NotInteger;
  QTest::newRow("lead byte without its trail") << with(4, "\"\x82\"") << 4 << K::BadEncoding;
  QTest::newRow("byte outside code page 932") << with(5, "\"\xA0\"") << 5 << K::BadEncoding;
}

void TestSettingsFile::malformed() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, line);
  QFETCH(SettingsFileError::Kind, kind);
  const ParsedSettings read = parseSettingsFile(bytes);
  QVERIFY(!read.ok());
  QCOMPARE(read.error->line, line);
  QCOMPARE(read.error->kind, kind);
}

void TestSettingsFile::refusals_data() {
  QTest::addColumn<Settings>("record");
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("item");
  QTest::addColumn<SettingsFieldRefusal::Reason>("reason");
  using R = SettingsFieldRefusal::Reason;
  Settings s = sampleSettings(3);
  s.GoList.items[1] = QStringLiteral("FORUM \"2\"");
  QTest::newRow("double quote in a GO item") << s << QStringLiteral("GoList") << 2 << R::DoubleQuote;
  s = sampleSettings(3);
  s.UserId = QStringLiteral("GHA\n01234");
  QTest::newRow("line feed in the user ID") << s << QStringLiteral("UserId") << 0 << R::LineBreak;
  s = sampleSettings(3);
  s.ModemInit = QStringLiteral("&K3\r");
  QTest::newRow("carriage return in the modem command")
      << s << QStringLiteral("ModemInit") << 0 << R::LineBreak;
  s = sampleSettings(3);
  s.ScreenFont = QStringLiteral("Café");
  QTest::newRow("letter outside code page 932") << s << QStringLiteral("ScreenFont") << 0 << R::NotInCp932;
  s = sampleSettings(3);
  s.AddrList.items[2] = QStringLiteral("山田 😀");
  QTest::newRow("emoji in the last address") << s << QStringLiteral("AddrList") << 3 << R::NotInCp932;
  s = sampleSettings(3);
  s.CmdList.count = QStringLiteral("51");
  QTest::newRow("count above 50") << s << QStringLiteral("CmdList") << 0 << R::BadCount;
  s = sampleSettings(3);
  s.AddrIdList.count = QStringLiteral(" 3");
  QTest::newRow("count with a blank") << s << QStringLiteral("AddrIdList") << 0 << R::BadCount;
}

void TestSettingsFile::refusals() {
  QFETCH(Settings, record);
  QFETCH(QString, field);
  QFETCH(int, item);
  QFETCH(SettingsFieldRefusal::Reason, reason);
  const SerializedSettings written = serializeSettingsFile(record);
  QVERIFY(!written.ok());
  QVERIFY(written.bytes.isEmpty());
  QCOMPARE(written.refusal->field, field);
  QCOMPARE(written.refusal->item, item);
  QCOMPARE(written.refusal->reason, reason);
}

void TestSettingsFile::jisCodePointsAreWrittenAsCp932() {
  Settings s = Settings::defaults();
  s.GoList.assign({QStringLiteral("\u301C\u2212\u00A5")});  // wave dash, minus sign, yen sign
  const SerializedSettings written = serializeSettingsFile(s);
  QVERIFY(written.ok());
  QVERIFY(written.bytes.contains("\r\n\"1\"\r\n\"\x81\x60\x81\x7C\\\"\r\n"));
  QCOMPARE(parseSettingsFile(written.bytes).settings.GoList.used(),
           QStringList{QStringLiteral("\uFF5E\uFF0D\\")});
}

// As code page 932 has them, though the system's codec trades them among themselves.
void TestSettingsFile::asciiControlsAreTheirOwnBytes() {
  Settings s = Settings::defaults();
  s.GoList.assign({QStringLiteral("a\x1a\x1c\x7f")});
  const SerializedSettings written = serializeSettingsFile(s);
  QVERIFY(written.ok());
  QVERIFY(written.bytes.contains("\r\n\"1\"\r\n\"a\x1a\x1c\x7f\"\r\n"));
  QCOMPARE(parseSettingsFile(written.bytes).settings.GoList.used(), s.GoList.used());
}

void TestSettingsFile::listCountAndItems() {
  QStringList many;
  for (int i = 1; i <= 51; ++i) many << QString::number(i);
  SettingsList list;
  list.assign(many);
  QCOMPARE(list.count, QStringLiteral("50"));
  QCOMPARE(list.used(), many.mid(0, 50));

  list.assign({QStringLiteral("a"), QStringLiteral("b")});
  QCOMPARE(list.used(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  QVERIFY(list.items[2].isEmpty());

  list.count = QStringLiteral("01");
  QCOMPARE(list.used(), QStringList{QStringLiteral("a")});
  for (const QString& unusable :
       {QStringLiteral(""), QStringLiteral("x"), QStringLiteral("-1"), QStringLiteral("51")}) {
    list.count = unusable;
    QVERIFY2(list.used().isEmpty(), qPrintable(unusable));
  }
}

// Code page 932 has several codes for one character: NEC row 13 (87 90 ≒,
// 87 9A ∵, 87 54 Ⅰ) beside JIS row 2 (81 E0, 81 E6) and the IBM extensions
// (FA 5B ∵, FA 4A Ⅰ), the NEC-selected IBM extensions (ED 40 纊, EE F9 ￢)
// beside the IBM ones (FA 5C, FA 54). A save writes what the user did not
// change as the file had it; what the user changed is encoded anew.
void TestSettingsFile::untouchedFieldsKeepTheirBytes() {
  QList<QByteArray> lines = fileLines(serializeSettingsFile(Settings::defaults()).bytes);
  lines[0] = "\"\x87\x90\xED\x40\xFA\x5C\"";                   // Reserved1
  lines[1] = "\"\x87\x54\xFA\x4A \xEE\xF9\xFA\x54\x81\xCA\"";  // Reserved2
  lines[13] = "\"3\"";                                         // GoList: three items
  lines.insert(14, "\"FORUM ( \x87\x9A )\"");
  lines.insert(15, "\"\xFA\x5B\"");
  lines.insert(16, "\"\xED\x40 \x87\x90\"");
  lines[19] = "015";  // ScreenFore, with a leading zero
  const QByteArray original = crlfJoined(lines);
  const ParsedSettings read = parseSettingsFile(original);
  QVERIFY(read.ok());
  QCOMPARE(read.settings.ScreenFore, qint16(15));
  // Without the file's bytes the duplicates come back under one code each: the case this guards.
  QVERIFY(serializeSettingsFile(read.settings).bytes != original);

  QCOMPARE(serializeSettingsFile(read.settings, &read.bytes).bytes, original);

  Settings changed = read.settings;
  changed.AccessPoint = QStringLiteral("FENICS-LOAD7");
  QList<QByteArray> expected = lines;
  expected[10] = "\"FENICS-LOAD7\"";
  QCOMPARE(serializeSettingsFile(changed, &read.bytes).bytes, crlfJoined(expected));

  // The first item goes: the others move up a place and keep their bytes.
  changed = read.settings;
  changed.GoList.assign(changed.GoList.used().mid(1));
  expected = lines;
  expected[13] = "\"2\"";
  expected.removeAt(14);
  QCOMPARE(serializeSettingsFile(changed, &read.bytes).bytes, crlfJoined(expected));

  // A field the user changed is written from its text, in code page 932's preferred codes.
  changed = read.settings;
  changed.Reserved1 += u'x';
  changed.ScreenFore = 14;
  expected = lines;
  expected[0] = "\"\x81\xE0\xFA\x5C\xFA\x5Cx\"";
  expected[19] = "14";
  QCOMPARE(serializeSettingsFile(changed, &read.bytes).bytes, crlfJoined(expected));
}

QUORRIN_TEST(TestSettingsFile);
#include "tst_settings_file.moc"
