/*
 * Checks CallMarks, which writes call events as tab-separated lines into a companion file beside a
 * day's log. Two data-driven tests pin the companion's name and the bytes of one line; the others
 * go through mark() in a temporary folder and look at what it left on disk. mark() answers with an
 * empty string when it has nothing to complain of and with a message otherwise, so comparing with
 * QString() means "no error".
 */
#include "common/named_pipe.h"
#include "common/test_registry.h"
#include "core/call_marks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using What = CallMarks::What;

namespace {

const QDateTime kAt(QDate(2024, 5, 1), QTime(21, 7, 33));

// A file that cannot be opened reads the same as an empty one, so only a comparison with non-empty
// bytes proves that the file exists.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Append mode creates the file when it is missing. The QFile closes on return, so the bytes are on
// disk before the next mark measures the log.
bool append(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestCallMarks : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void companionName_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("calls");
    QTest::newRow("the day's log") << u"/home/u/.quorrin/LOG/F240501.log"_s
                                   << u"/home/u/.quorrin/LOG/F240501.calls"_s;
    QTest::newRow("upper case") << u"LOG/F240501.LOG"_s << u"LOG/F240501.calls"_s;
    // Without a .log ending there is nothing to replace, and .calls is added to the whole name.
    QTest::newRow("another name") << u"LOG/today"_s << u"LOG/today.calls"_s;
  }
  void companionName() {
    QFETCH(QString, log);
    QFETCH(QString, calls);
    QCOMPARE(CallMarks::pathFor(log), calls);
  }

  void lines_data() {
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("a call") << int(What::Call) << u"Our BBS"_s << u"bbs.example.org:2323"_s
                            << "2024-05-01 21:07:33\t18234\tcall\tOur BBS\tbbs.example.org:2323\n"_ba;
    // Empty fields keep their tabs, so the line still splits into five fields.
    QTest::newRow("no name, no detail")
        << int(What::HangUp) << QString() << QString() << "2024-05-01 21:07:33\t18234\thangup\t\t\n"_ba;
    QTest::newRow("beyond code page 932")
        << int(What::Connect) << u"掲示板 🐈"_s << QString()
        << "2024-05-01 21:07:33\t18234\tconnect\t"_ba + u"掲示板 🐈"_s.toUtf8() + "\t\n"_ba;
    // Each control turns into one space: CR LF gives two, and the line separator U+2028 counts as
    // a control too. A tab or line break let through would shift the fields or start a false line.
    QTest::newRow("controls stay within their field")
        << int(What::Drop) << u"a\tb"_s << u"line one\r\nline two\x1b[1m\u2028"_s
        << "2024-05-01 21:07:33\t18234\tdrop\ta b\tline one  line two [1m \n"_ba;
  }
  void lines() {
    QFETCH(int, what);
    QFETCH(QString, name);
    QFETCH(QString, detail);
    QFETCH(QByteArray, line);
    QCOMPARE(CallMarks::line(kAt, 18234, static_cast<What>(what), name, detail), line);
  }

  // Each mark says how much of the day's log came before it, and the log itself is never touched.
  void marksFollowTheLog() {
    QTemporaryDir dir;
    const QString log = dir.filePath(u"F240501.log"_s);
    const CallMarks marks(log);
    // The log does not exist yet, which counts as 0 bytes. The later marks carry 7 for "login: "
    // and 16 after the 9 bytes of "guest\r\n$ ".
    QCOMPARE(marks.mark(What::Call, u"Our BBS"_s, u"bbs.example.org:2323"_s, kAt), QString());
    QVERIFY(append(log, "login: "));
    QCOMPARE(marks.mark(What::Connect, u"Our BBS"_s, QString(), kAt.addSecs(2)), QString());
    QVERIFY(append(log, "guest\r\n$ "));
    QCOMPARE(marks.mark(What::Drop, u"Our BBS"_s, u"NO CARRIER"_s, kAt.addSecs(60)), QString());
    QCOMPARE(contents(dir.filePath(u"F240501.calls"_s)),
             "2024-05-01 21:07:33\t0\tcall\tOur BBS\tbbs.example.org:2323\n"
             "2024-05-01 21:07:35\t7\tconnect\tOur BBS\t\n"
             "2024-05-01 21:08:33\t16\tdrop\tOur BBS\tNO CARRIER\n"_ba);
    QCOMPARE(contents(log), "login: guest\r\n$ "_ba);
  }

  void withoutALogNothingIsWritten() {
    QTemporaryDir dir;
    // An empty log path means no log is kept: the mark is dropped, and that is not an error.
    QCOMPARE(CallMarks(QString()).mark(What::Call, u"x"_s, QString(), kAt), QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
  }

  // A pipe or a folder in the file's place is refused at once, named in the answer.
  void onlyARegularFileIsWritten() {
    QTemporaryDir dir;
    const QString log = dir.filePath(u"F240501.log"_s);
    // A plain open for writing would wait on a pipe that has no reader, so the kind of file has to
    // be found out without blocking.
    NamedPipe pipe(CallMarks::pathFor(log));
    QVERIFY(pipe.made());
    const QString said = CallMarks(log).mark(What::Call, u"x"_s, QString(), kAt);
    QVERIFY2(said.contains(CallMarks::pathFor(log)), qPrintable(said));
    const QString folderLog = dir.filePath(u"F240502.log"_s);
    QVERIFY(QDir().mkdir(CallMarks::pathFor(folderLog)));
    QVERIFY(!CallMarks(folderLog).mark(What::Call, u"x"_s, QString(), kAt).isEmpty());
  }
};

QUORRIN_TEST(TestCallMarks);
#include "tst_call_marks.moc"
