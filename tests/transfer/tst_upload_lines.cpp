#include "common/test_registry.h"
#include "failing_device.h"
#include "transfer/upload_lines.h"

#include <QBuffer>
#include <QTest>

using ByteLines = QList<QByteArray>;

namespace {

ByteLines readAll(UploadLines& lines) {
  ByteLines out;
  while (std::optional<QByteArray> line = lines.next()) out << *line;
  return out;
}

}  // namespace

class TestUploadLines : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void split_data();
  void split();
  void splitAtAnyEnd_data();
  void splitAtAnyEnd();
  void readErrorPartWay();
  void progress_data();
  void progress();
};

void TestUploadLines::split_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<ByteLines>("lines");
  QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n") << ByteLines{"ab", "cd"};
  QTest::newRow("CR") << QByteArray("ab\rcd\r") << ByteLines{"ab", "cd"};
  QTest::newRow("lone LF stays in the line") << QByteArray("a\nb\r\nc\n\r") << ByteLines{"a\nb", "c\n"};
  QTest::newRow("LF only") << QByteArray("\n") << ByteLines{"\n"};
  QTest::newRow("no final end") << QByteArray("ab\r\ncd") << ByteLines{"ab", "cd"};
  QTest::newRow("empty file") << QByteArray() << ByteLines{};
  QTest::newRow("empty lines") << QByteArray("\r\n\r\r\n") << ByteLines{"", "", ""};
  QTest::newRow("LF after CR LF starts a line") << QByteArray("x\r\n\ny\r") << ByteLines{"x", "\ny"};
  // 0x5C and 0x0A-free trail bytes: ソ is 83 5C, 表 is 95 5C.
  QTest::newRow("double-byte text") << QByteArray("\x83\x5c\x95\x5c\r\n\x83\x41")
                                    << ByteLines{"\x83\x5c\x95\x5c", "\x83\x41"};
  QTest::newRow("line longer than a piece") << QByteArray("abcdefghij\r\nk") << ByteLines{"abcdefghij", "k"};
}

// Every file is read in pieces of several sizes, so each line end falls on a
// piece boundary somewhere, a CR LF split between two pieces included.
void TestUploadLines::split() {
  QFETCH(QByteArray, file);
  QFETCH(ByteLines, lines);
  for (const qint64 chunk : {1, 2, 3, 5, 64 * 1024}) {
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    UploadLines reader(buffer, chunk);
    QCOMPARE(readAll(reader), lines);
    QVERIFY(!reader.failed());
    QVERIFY(!reader.next());
  }
}

void TestUploadLines::splitAtAnyEnd_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<ByteLines>("lines");
  QTest::addColumn<bool>("cr");
  QTest::addColumn<bool>("lf");
  QTest::newRow("LF") << QByteArray("ab\ncd\n") << ByteLines{"ab", "cd"} << false << true;
  QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n") << ByteLines{"ab", "cd"} << true << false;
  QTest::newRow("all three") << QByteArray("a\r\nb\nc\rd") << ByteLines{"a", "b", "c", "d"} << true << true;
  QTest::newRow("LF after CR LF is an empty line")
      << QByteArray("x\r\n\ny") << ByteLines{"x", "", "y"} << true << true;
  QTest::newRow("no end at all") << QByteArray("abc") << ByteLines{"abc"} << false << false;
}

// The file's bytes taken count every line with its own end, whatever the piece size.
void TestUploadLines::splitAtAnyEnd() {
  QFETCH(QByteArray, file);
  QFETCH(ByteLines, lines);
  QFETCH(bool, cr);
  QFETCH(bool, lf);
  for (const qint64 chunk : {1, 2, 3, 64 * 1024}) {
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    UploadLines reader(buffer, chunk, LineEnds::Any);
    QCOMPARE(readAll(reader), lines);
    QCOMPARE(reader.consumed(), file.size());
    QCOMPARE(reader.sawCr(), cr);
    QCOMPARE(reader.sawLf(), lf);
  }
}

void TestUploadLines::readErrorPartWay() {
  FailingDevice device("ab\r\ncd\r\nef", 6);
  UploadLines reader(device, 4);
  // "cd" was read but its end never came: it is not sent as a whole line.
  QCOMPARE(readAll(reader), ByteLines{"ab"});
  QVERIFY(reader.failed());
}

void TestUploadLines::progress_data() {
  QTest::addColumn<qint64>("fileLength");
  QTest::addColumn<QList<int>>("lineLengths");
  QTest::addColumn<QString>("panel");
  QTest::addColumn<QString>("label");
  QTest::addColumn<int>("percent");
  QTest::newRow("first line of a long file shows 1%")
      << qint64(1'000'000) << QList<int>{10} << QStringLiteral("1% (12bytes)") << QStringLiteral("1%送信完了")
      << 1;
  QTest::newRow("example") << qint64(4135) << QList<int>{1000, 526} << QStringLiteral("37% (1530bytes)")
                           << QStringLiteral("37%送信完了") << 37;
  QTest::newRow("rounds up") << qint64(1000) << QList<int>{374} << QStringLiteral("38% (376bytes)")
                             << QStringLiteral("38%送信完了") << 38;
  QTest::newRow("rounds down") << qint64(1000) << QList<int>{372} << QStringLiteral("37% (374bytes)")
                               << QStringLiteral("37%送信完了") << 37;
  // "ab\r\ncd": the last line has no end, the count passes the length by 2.
  QTest::newRow("held at 100%") << qint64(6) << QList<int>{2, 2} << QStringLiteral("100% (8bytes)")
                                << QStringLiteral("100%送信完了") << 100;
  QTest::newRow("zero length") << qint64(0) << QList<int>{0} << QStringLiteral("100% (2bytes)")
                               << QStringLiteral("100%送信完了") << 100;
  // Converted from UTF-8 with LF ends: "日本語\n" is 10 bytes in the file, 6 on the line.
  QTest::newRow("the ratio from the file's own bytes")
      << qint64(20) << QList<int>{-6} << QStringLiteral("50% (8bytes)") << QStringLiteral("50%送信完了")
      << 50;
}

void TestUploadLines::progress() {
  QFETCH(qint64, fileLength);
  QFETCH(QList<int>, lineLengths);
  UploadProgress p(fileLength);
  QCOMPARE(p.sent(), 0);
  // A negative length is a converted line: that many bytes sent, from 10 bytes of the file.
  for (int n : lineLengths) n >= 0 ? p.addLine(QByteArray(n, 'x')) : p.addLine(-n, 10);
  QTEST(p.panelText(), "panel");
  QTEST(p.labelText(), "label");
  QTEST(p.percent(), "percent");
}

QUORRIN_TEST(TestUploadLines);
#include "tst_upload_lines.moc"
