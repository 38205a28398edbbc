/*
 * Checks how the last call to a directory entry's host is found, first within the bytes of one
 * log, then across a folder of logs. The table rows pair a log with an entry and the expected dial
 * command, ending and closing text, and scan() hands that log to a CallLogScanner in pieces. The
 * folder test writes fixtures under dated log names and asks findLastCall() which file holds the
 * call and which files gave problems. Both tests get their entries from entryAt().
 */
#include "common/log_fixture.h"
#include "common/named_pipe.h"
#include "common/test_registry.h"
#include "login/call_log.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An entry of the directory by its address ("host:port", "ssh://user@host:port") and number.
DirectoryEntry entryAt(const QString& address, const QString& number = {}) {
  DirectoryEntry entry;
  entry.number = number;
  // With no address the target keeps its defaults, leaving the number to identify the entry. Any
  // other address must parse, since the result is dereferenced at once.
  if (!address.isEmpty())
    entry.target = *(address.startsWith(u"ssh://"_s) ? parseSshAddress(address) : parseHostPort(address));
  return entry;
}

std::optional<LoggedCall> scan(const DirectoryEntry& entry, const QByteArray& log, qsizetype pieceSize) {
  CallLogScanner scanner(entry);
  // The piece size must be above zero or the loop would not advance. mid() stops at the end of the
  // log, so 20 bytes in sevens arrive as 7, 7 and 6.
  for (qsizetype at = 0; at < log.size(); at += pieceSize) scanner.feed(log.mid(at, pieceSize));
  return scanner.lastCall();
}

}  // namespace

// QTest carries column values as QVariant, so both types are declared as metatypes, at global
// scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(LoggedCall::End)
Q_DECLARE_METATYPE(DirectoryEntry)

// Where the last call to a directory entry's host is in the communication logs.
class TestCallLog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lastCall_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<DirectoryEntry>("entry");
    QTest::addColumn<QByteArray>("dial");  // empty: no call found
    QTest::addColumn<LoggedCall::End>("how");
    QTest::addColumn<QByteArray>("tail");  // how the call's text ends
    const QByteArray day = logFixture(u"day"_s);
    QTest::newRow("the last of two calls, dialled by hand")
        << day << entryAt(u"127.0.0.1:4321"_s) << "ATDT 127.0.0.1:4321"_ba << LoggedCall::End::HungUp
        << "login: \r\nOK\r\n"_ba;
    QTest::newRow("the host's name in another case")
        << day << entryAt(u"OTHER.example:23"_s) << "ATDTother.example:23"_ba << LoggedCall::End::CarrierLost
        << "login: \r\n"_ba;
    QTest::newRow("by the entry's number")
        << logFixture(u"service_cp932"_s) << entryAt(u"192.0.2.10:23"_s, u"0120-00-0003"_s)
        << "ATDT0120-00-0003"_ba << LoggedCall::End::LogEnds
        << encodeText(TextEncoding::Cp932, u"12:00 です\r\n"_s);
    QTest::newRow("still up where the log ends")
        << logFixture(u"still_up"_s) << entryAt(u"127.0.0.1:4321"_s) << "ATDT127.0.0.1:4321,raw"_ba
        << LoggedCall::End::LogEnds << "2) Mail\r\n"_ba;
    // For rows with an empty dial the test stops after finding no call, so their ending and tail
    // are only placeholders.
    QTest::newRow("another port is another host")
        << day << entryAt(u"127.0.0.1:4322"_s) << QByteArray() << LoggedCall::End::LogEnds << QByteArray();
    QTest::newRow("so is SSH on the same port") << day << entryAt(u"ssh://127.0.0.1:4321"_s) << QByteArray()
                                                << LoggedCall::End::LogEnds << QByteArray();
    QTest::newRow("another number") << logFixture(u"service_cp932"_s) << entryAt(QString(), u"0120-00-0004"_s)
                                    << QByteArray() << LoggedCall::End::LogEnds << QByteArray();
    // NO CARRIER settles the first dial and BUSY the second, so the CONNECT that follows belongs
    // to neither.
    QTest::newRow("dials that reached nothing")
        << "ATDT127.0.0.1:4321\r\r\nNO CARRIER\r\nATDT127.0.0.1:4321\r\r\nBUSY\r\nCONNECT 57600\r\n"_ba
        << entryAt(u"127.0.0.1:4321"_s) << QByteArray() << LoggedCall::End::LogEnds << QByteArray();
    // No result code closes the first call here: its text stops after "hello", before the second
    // dial command.
    QTest::newRow("a dial of another host ends the call")
        << "ATDT127.0.0.1:4321\r\r\nCONNECT 57600\r\nhello\r\nATDT192.0.2.1:23\r\r\nCONNECT 57600\r\nthere\r\n"_ba
        << entryAt(u"127.0.0.1:4321"_s) << "ATDT127.0.0.1:4321"_ba << LoggedCall::End::HungUp
        << "hello\r\n"_ba;
    QTest::newRow("an SSH call, its user named")
        << "ATDTssh://taro@127.0.0.1:2222\r\r\nCONNECT 57600\r\n$ \r\n\r\nNO CARRIER\r\n"_ba
        << entryAt(u"ssh://taro@127.0.0.1:2222"_s) << "ATDTssh://taro@127.0.0.1:2222"_ba
        << LoggedCall::End::CarrierLost << "$ \r\n\r\n"_ba;
  }
  // The same, whatever pieces the log comes in.
  void lastCall() {
    QFETCH(QByteArray, log);
    QFETCH(DirectoryEntry, entry);
    QFETCH(QByteArray, dial);
    QFETCH(LoggedCall::End, how);
    QFETCH(QByteArray, tail);
    // The CONNECT line is 15 bytes with its line end, so pieces of 1 or 7 bytes always split it.
    for (const qsizetype pieceSize : {log.size(), qsizetype{1}, qsizetype{7}}) {
      const std::optional<LoggedCall> call = scan(entry, log, std::max<qsizetype>(1, pieceSize));
      QCOMPARE(call.has_value(), !dial.isEmpty());
      if (!call) continue;
      QCOMPARE(call->dial, dial);
      QCOMPARE(call->how, how);
      // The offsets count from the start of the whole log, not of a piece, and the end is
      // exclusive.
      const QByteArray text = log.mid(call->begin, call->end - call->begin);
      QVERIFY2(text.startsWith("CONNECT 57600\r\n"), text.constData());
      QVERIFY2(text.endsWith(tail), text.constData());
    }
  }

  // The newest log that holds a call to the host has the one tried; one that
  // cannot be read is named and the others are still searched.
  void newestLogFirst() {
    QTemporaryDir dir;
    QVERIFY(writeLog(dir.filePath(u"F250101.log"_s), logFixture(u"day"_s)));
    QVERIFY(writeLog(dir.filePath(u"F250102.log"_s), logFixture(u"still_up"_s)));
    QVERIFY(writeLog(dir.filePath(u"F250103.log"_s), logFixture(u"service_cp932"_s)));
    QVERIFY(writeLog(dir.filePath(u"notes.txt"_s), logFixture(u"dropped"_s)));
    // Opening a pipe for reading can block until a writer appears, so this entry must be reported
    // without being opened.
    const NamedPipe pipe(dir.filePath(u"F250104.log"_s));
    QVERIFY(pipe.made());
    const FoundCall found = findLastCall(dir.path(), entryAt(u"127.0.0.1:4321"_s));
    QCOMPARE(found.file, dir.filePath(u"F250102.log"_s));
    QCOMPARE(found.call.how, LoggedCall::End::LogEnds);
    QCOMPARE(found.problems.size(), 1);
    QVERIFY2(found.problems.first().startsWith(dir.filePath(u"F250104.log"_s)),
             qPrintable(found.problems.first()));
    QVERIFY(!pipe.opened());

    QCOMPARE(findLastCall(dir.path(), entryAt(u"OTHER.example:23"_s)).file, dir.filePath(u"F250101.log"_s));
    QVERIFY(findLastCall(dir.path(), entryAt(u"192.0.2.99:23"_s)).file.isEmpty());
    // This folder was never created; a missing folder yields an empty file name, just as an
    // unknown host does.
    QVERIFY(findLastCall(dir.filePath(u"LOG"_s), entryAt(u"127.0.0.1:4321"_s)).file.isEmpty());
  }
};

QUORRIN_TEST(TestCallLog);
#include "tst_call_log.moc"
