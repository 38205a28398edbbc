/*
 * Checks the dial command made from a phonebook entry. The line of a data row is read as a file of
 * one entry, and that entry goes through dialText(). An entry without a number has its command
 * parsed again as a dial string, so what is written and what is read back must agree on the host
 * and on the number of unknown options.
 */
#include "common/test_registry.h"
#include "directory/dial_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDialText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dialText_data() {
    QTest::addColumn<QString>("line");  // the entry as phonebook.ini has it
    QTest::addColumn<QString>("dial");
    QTest::newRow("number") << u"0120-00-0003=h.example:2323,telnet"_s << u"ATDT0120-00-0003"_s;
    // The comma, the W and "!ATZ" are dropped while the blank and parentheses stay: "12,W!ATZ
    // (34)" is dialled as "12 (34)", so no second command reaches the modem.
    QTest::newRow("number with modifiers and a command") << u"12,W!ATZ (34)=h.example"_s << u"ATDT12 (34)"_s;
    QTest::newRow("address, port 23 written") << u"@address=h.example"_s << u"ATDTh.example:23"_s;
    QTest::newRow("raw and fast") << u"@address=192.0.2.10:2000,raw,fast"_s
                                  << u"ATDT192.0.2.10:2000,raw,fast"_s;
    QTest::newRow("telnet") << u"@address=h.example:2323,telnet"_s << u"ATDTh.example:2323,telnet"_s;
    QTest::newRow("IPv6") << u"@address=[2001:db8::7]:2323"_s << u"ATDT[2001:db8::7]:2323"_s;
    QTest::newRow("ssh with its options") << u"@address=ssh://alice@h.example,term=vt100,utf-8,wide"_s
                                          << u"ATDTssh://alice@h.example:22,term=vt100,utf-8,wide"_s;
    QTest::newRow("telnet host in EUC-JP")
        << u"@address=h.example:2323,euc-jp"_s << u"ATDTh.example:2323,euc-jp"_s;
    // Options not understood go along for the modem to refuse, never as a command of their own.
    QTest::newRow("option not understood")
        << u"@address=h.example:2323,fast,fsat"_s << u"ATDTh.example:2323,fast,fsat"_s;
    // The semicolon and the blank inside the options each become "?", while the comma still
    // separates them: two unknown options go in and two come out.
    QTest::newRow("option not understood, with other signs")
        << u"@address=h.example,x;ATZ,sh ift_jis"_s << u"ATDTh.example:23,x?ATZ,sh?ift_jis"_s;
    QTest::newRow("number with an option not understood")
        << u"0120-00-0003=h.example,fsat"_s << u"ATDT0120-00-0003"_s;
  }
  void dialText() {
    QFETCH(QString, line);
    QFETCH(QString, dial);
    QString problem;
    const std::optional<Directory> directory = Directory::fromBytes(line.toUtf8() + '\n', &problem);
    QVERIFY2(directory && directory->entries().size() == 1, qPrintable(problem));
    const DirectoryEntry& entry = directory->entries().first();
    QCOMPARE(::dialText(entry), dial);
    // What is dialled by address names the same host again, or is refused for the same options.
    if (!entry.number.isEmpty()) return;
    // Skips the four characters of "ATDT".
    const DialTarget dialled = parseDialString(dial.mid(4).toLatin1());
    if (entry.unknownOptions.isEmpty()) {
      QCOMPARE(dialled.host, entry.target);
    } else {
      QVERIFY(!dialled.host);
      // Counts are compared, not texts, because a replaced sign changes the spelling: "x;ATZ"
      // comes back as "x?ATZ".
      QCOMPARE(dialled.unknownOptions.size(), entry.unknownOptions.size());
    }
  }
};

QUORRIN_TEST(TestDialText);
#include "tst_dial_text.moc"
