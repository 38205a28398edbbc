/*
 * Checks planUpload, which looks at a whole text file and decides how it goes to the host. The
 * data rows pair a file's bytes with the expected form, note and host lines, or with the character
 * that stops the upload. For a file that can be sent, the test rewinds the buffer and runs it
 * through UploadLines and the plan's lineForHost, so the decision and the bytes that follow from
 * it are checked together. Encoding and line ends are judged apart: a file may keep its bytes and
 * still have its LF ends turned into CR.
 */
#include "common/test_registry.h"
#include "core/cp932.h"
#include "transfer/upload_plan.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;
using ByteLines = QList<QByteArray>;

namespace {

// Expected bytes built here come from the program's own encoder, so rows that must not lean on it
// spell their bytes out.
QByteArray cp932(const char* utf8) { return encodeCp932(QString::fromUtf8(utf8)); }

// The file's lines as the plan sends them to the host, read from the start.
ByteLines linesSent(QIODevice& file, const UploadPlan& plan) {
  // The ends come from the plan, since the same LF ends a line in one file and is text in another.
  UploadLines lines(file, UploadLines::kDefaultChunk, plan.ends);
  // An empty list marks the first line for lineForHost, the one place where a byte order mark is
  // dropped.
  ByteLines sent;
  while (const std::optional<QByteArray> line = lines.next()) sent << plan.lineForHost(*line, sent.isEmpty());
  return sent;
}

}  // namespace

// QTest columns carry these enums as metatypes, and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(UploadPlan::Form)
Q_DECLARE_METATYPE(TextEncoding)

// How a text file goes to the host, judged from the whole file: what the
// host gets line by line, what the progress area says, and what stops it.
class TestUploadPlan : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void plans_data() {
    using Form = UploadPlan::Form;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Form>("form");
    QTest::addColumn<ByteLines>("host");  // each line as the host gets it, before its CR
    QTest::addColumn<QString>("note");
    const QString utf8Note = u"UTF-8 をシフトJIS に変換して送信中"_s;
    const QString utf8LfNote = u"UTF-8 をシフトJIS に、改行 LF を CR に変換して送信中"_s;
    const QString lfNote = u"改行 LF を CR に変換して送信中"_s;

    // One CR LF is enough to make the lone LF text: three visible lines reach the host as two.
    QTest::newRow("code page 932 with CR LF, lone LF kept")
        << cp932("日本語\r\nお知らせ\n続き\r\n") << Form::AsIs
        << ByteLines{cp932("日本語"), cp932("お知らせ\n続き")} << QString();
    QTest::newRow("ASCII with CR LF")
        << QByteArray("GO MAIL\r\nBYE\r\n") << Form::AsIs << ByteLines{"GO MAIL", "BYE"} << QString();
    // The form speaks only of the encoding, so it stays AsIs although the note reports the LF
    // change.
    QTest::newRow("ASCII with LF") << QByteArray("GO MAIL\nBYE\n") << Form::AsIs
                                   << ByteLines{"GO MAIL", "BYE"} << lfNote;
    QTest::newRow("code page 932 with LF")
        << cp932("日本語\n表示\n") << Form::AsIs << ByteLines{cp932("日本語"), cp932("表示")} << lfNote;
    // The wave dash and the minus sign are expected as 81 60 and 81 7C, given as bytes to pin the
    // mapping itself.
    QTest::newRow("UTF-8 with LF") << QByteArray("日本語\nabc\n〜−\n") << Form::FromUtf8
                                   << ByteLines{cp932("日本語"), "abc", "\x81\x60\x81\x7C"} << utf8LfNote;
    QTest::newRow("UTF-8 with CR LF")
        << QByteArray("ｶﾅと①\r\n\r\n") << Form::FromUtf8 << ByteLines{cp932("ｶﾅと①"), ""} << utf8Note;
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xEF\xBB\xBF予定\n") << Form::FromUtf8 << ByteLines{cp932("予定")} << utf8LfNote;
    // C3 A9 is é in UTF-8 and ﾃｩ in code page 932: a file for the host may hold exactly that.
    QTest::newRow("valid in both codes stays as it is")
        << QByteArray("caf\xC3\xA9\r\n") << Form::AsIs << ByteLines{"caf\xC3\xA9"} << QString();
    // FF never occurs in UTF-8, so no conversion is tried and the bytes pass unchanged, without a
    // note.
    QTest::newRow("neither code goes as its bytes")
        << QByteArray("a\xFF\x80\r\n") << Form::AsIs << ByteLines{"a\xFF\x80"} << QString();
  }
  void plans() {
    QFETCH(QByteArray, file);
    QFETCH(UploadPlan::Form, form);
    QFETCH(ByteLines, host);
    QFETCH(QString, note);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const UploadPlan plan = planUpload(buffer);
    QCOMPARE(plan.form, form);
    QVERIFY(!plan.unsendable);
    QVERIFY(!plan.readFailed);
    QCOMPARE(plan.note(), note);

    // UploadLines reads on from the device's current position, so the buffer goes back to the
    // start after planning.
    QVERIFY(buffer.seek(0));
    QCOMPARE(linesSent(buffer, plan), host);
  }

  // On a call to a host in UTF-8 or EUC-JP the file goes in the host's encoding.
  void plansForHostsInOtherEncodings_data() {
    using Form = UploadPlan::Form;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("target");
    QTest::addColumn<Form>("form");
    QTest::addColumn<ByteLines>("host");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("unsendable");
    const auto utf8 = TextEncoding::Utf8;
    const auto euc = TextEncoding::EucJp;
    QTest::newRow("UTF-8 file, UTF-8 host")
        << QByteArray("日本😀\n") << utf8 << Form::AsIs << ByteLines{"日本😀"}
        << u"改行 LF を CR に変換して送信中"_s << QString();
    QTest::newRow("code page 932 file, UTF-8 host")
        << cp932("日本①\r\n") << utf8 << Form::FromCp932 << ByteLines{"日本①"}
        << u"シフトJIS をUTF-8 に変換して送信中"_s << QString();
    // The half-width ｱ takes two bytes in EUC-JP, 8E B1, where code page 932 has one.
    QTest::newRow("UTF-8 file, EUC-JP host")
        << QByteArray("日本ｱ\n") << euc << Form::FromUtf8 << ByteLines{"\xc6\xfc\xcb\xdc\x8e\xb1"}
        << u"UTF-8 をEUC-JP に、改行 LF を CR に変換して送信中"_s << QString();
    // A4 A2 also reads as two half-width marks in code page 932; the host's own encoding wins, so
    // nothing is converted.
    QTest::newRow("EUC-JP file, EUC-JP host")
        << QByteArray("\xa4\xa2\r\n") << euc << Form::AsIs << ByteLines{"\xa4\xa2"} << QString() << QString();
    QTest::newRow("code page 932 file, EUC-JP host")
        << cp932("日本\r\n") << euc << Form::FromCp932 << ByteLines{"\xc6\xfc\xcb\xdc"}
        << u"シフトJIS をEUC-JP に変換して送信中"_s << QString();
    // The host lines and note are left empty because the test returns before comparing them.
    QTest::newRow("emoji for an EUC-JP host")
        << QByteArray("一\n二 😀\n") << euc << Form::FromUtf8 << ByteLines{} << QString() << u"😀"_s;
  }
  void plansForHostsInOtherEncodings() {
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, target);
    QFETCH(UploadPlan::Form, form);
    QFETCH(ByteLines, host);
    QFETCH(QString, note);
    QFETCH(QString, unsendable);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const UploadPlan plan = planUpload(buffer, target);
    QCOMPARE(plan.form, form);
    // An empty string stands for a plan with nothing unsendable, which lets one column serve both
    // outcomes.
    QCOMPARE(plan.unsendable ? plan.unsendable->character : QString(), unsendable);
    if (plan.unsendable) return;
    QCOMPARE(plan.note(), note);
    QVERIFY(buffer.seek(0));
    QCOMPARE(linesSent(buffer, plan), host);
  }

  // The first character code page 932 lacks is named with its line, counted as the conversion counts lines.
  void unsendableCharacter_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("character");
    QTest::newRow("emoji on the third line") << QByteArray("一\r\n二\n三 😀 ☃\n") << qint64{3} << u"😀"_s;
    QTest::newRow("accented letter") << QByteArray("Café ☕\n") << qint64{1} << u"é"_s;
    QTest::newRow("mark past the first line")
        << QByteArray("予定\n\xEF\xBB\xBF次\n") << qint64{2} << u"\uFEFF"_s;
  }
  void unsendableCharacter() {
    QFETCH(QByteArray, file);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const UploadPlan plan = planUpload(buffer);
    QCOMPARE(plan.form, UploadPlan::Form::FromUtf8);
    // QVERIFY returns from the test on failure, so the lines below never dereference an empty
    // result.
    QVERIFY(plan.unsendable);
    QTEST(plan.unsendable->line, "line");
    QTEST(plan.unsendable->character, "character");
  }
};

QUORRIN_TEST(TestUploadPlan);
#include "tst_upload_plan.moc"
