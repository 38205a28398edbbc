/*
 * Tests how dial strings and phone book text turn into network targets, and how a book is read
 * from bytes and from disk. Rows pair an input with the target, number or option list it must
 * give, and expected targets come from two helpers that fill one field after another. Dial strings
 * that give a host are also written out as book text and read back, so parser and formatter must
 * change together. The last tests parse a whole book from memory, then put different kinds of file
 * system object at one path in a temporary folder.
 */
#include "common/test_registry.h"
#include "netmodem/phone_book.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system. The macro specialises
// a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<NetTarget>)

namespace {

// Returns an optional although it is always filled: a value streamed into a test row must have
// exactly the column's type, and a bare NetTarget would not match. Fields not set here keep
// NetTarget's defaults.
std::optional<NetTarget> target(const char* host, quint16 port,
                                NetTarget::Telnet telnet = NetTarget::Telnet::Auto, bool fast = false) {
  NetTarget made;
  made.host = QString::fromLatin1(host);
  made.port = port;
  made.telnet = telnet;
  made.fast = fast;
  return made;
}

// Builds on target() and leaves telnet at Auto. The port has no default here, so a row whose dial
// string names none must itself say which one it expects, such as 22.
std::optional<NetTarget> sshTarget(const char* user, const char* host, quint16 port,
                                   std::optional<TextEncoding> encoding = std::nullopt,
                                   const char* terminalType = "", bool fast = false) {
  std::optional<NetTarget> made = target(host, port, NetTarget::Telnet::Auto, fast);
  made->ssh = true;
  made->user = QString::fromLatin1(user);
  made->encoding = encoding;
  made->terminalType = QString::fromLatin1(terminalType);
  return made;
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, then the test once per row. Renaming one of a pair without the other breaks that link.
class TestPhoneBook : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A row expects one of three outcomes: a host and no number, a number and no host, or neither,
  // which means the string is refused.
  void dialStrings_data() {
    QTest::addColumn<QByteArray>("dial");
    QTest::addColumn<std::optional<NetTarget>>("host");
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("host and port") << QByteArray("Tbbs.example.org:2323") << target("bbs.example.org", 2323)
                                   << QByteArray();
    // The dial letter and the space after it are not part of the host name.
    QTest::newRow("host alone is port 23")
        << QByteArray("P bbs.example.org") << target("bbs.example.org", 23) << QByteArray();
    QTest::newRow("ATD without type")
        << QByteArray("192.0.2.7:23") << target("192.0.2.7", 23) << QByteArray();
    // The brackets keep the address's own colons apart from the one before the port; the host is
    // stored without them.
    QTest::newRow("IPv6") << QByteArray("T[::1]:2323") << target("::1", 2323) << QByteArray();
    QTest::newRow("number") << QByteArray("T0120-00-0003") << std::optional<NetTarget>()
                            << QByteArray("0120000003");
    // In a number the comma, brackets and space drop out, so "9,(03) 1234" becomes 9031234. After
    // a host the comma starts an option instead.
    QTest::newRow("number with pause")
        << QByteArray("T 9,(03) 1234") << std::optional<NetTarget>() << QByteArray("9031234");
    // One more than a 16-bit port can hold; cut down to quint16 it would become 0.
    QTest::newRow("port out of range")
        << QByteArray("Thost:65536") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("port zero") << QByteArray("Thost:0") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("shell text") << QByteArray("Thost;rm -rf ~") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("space in name") << QByteArray("Tbad host:23") << std::optional<NetTarget>()
                                   << QByteArray();
    QTest::newRow("label with a dash at its end")
        << QByteArray("Tbad-.example:23") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("nothing") << QByteArray("T") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("raw chosen") << QByteArray("Tbbs.example.org:2000,raw")
                                << target("bbs.example.org", 2000, NetTarget::Telnet::Off) << QByteArray();
    // Option names match whatever their case and the spaces around them, and the port still falls
    // back to 23 when options follow the host directly.
    QTest::newRow("telnet chosen, fast")
        << QByteArray("192.0.2.7, Telnet ,fast") << target("192.0.2.7", 23, NetTarget::Telnet::On, true)
        << QByteArray();
    QTest::newRow("IPv6 with an option")
        << QByteArray("[::1]:2323,raw") << target("::1", 2323, NetTarget::Telnet::Off) << QByteArray();
    QTest::newRow("unknown option") << QByteArray("Thost:23,ssh") << std::optional<NetTarget>()
                                    << QByteArray();
    QTest::newRow("empty option") << QByteArray("Thost:23,") << std::optional<NetTarget>() << QByteArray();
    // Fields the helpers take no parameter for are set by name on a target made beforehand.
    std::optional<NetTarget> utf8 = target("host", 23);
    utf8->encoding = TextEncoding::Utf8;
    QTest::newRow("telnet host in UTF-8") << QByteArray("Thost,UTF-8") << utf8 << QByteArray();
    std::optional<NetTarget> wide = sshTarget("", "host", 22, TextEncoding::EucJp);
    wide->ambiguousWide = true;
    QTest::newRow("ambiguous width wide") << QByteArray("ssh://host,Wide,EUC-JP") << wide << QByteArray();
    std::optional<NetTarget> vt100 = target("host", 23, NetTarget::Telnet::On);
    vt100->terminalType = QStringLiteral("vt100");
    QTest::newRow("terminal type for telnet")
        << QByteArray("Thost,telnet,term=vt100") << vt100 << QByteArray();
    // The terminal type comes before raw here, so the conflict shows only once the later option is
    // read too.
    QTest::newRow("no terminal type for raw")
        << QByteArray("Thost,term=vt100,raw") << std::optional<NetTarget>() << QByteArray();
    std::optional<NetTarget> bs = sshTarget("", "host", 22);
    bs->backspaceSendsDelete = false;
    QTest::newRow("Backspace sends BS") << QByteArray("ssh://host,BS") << bs << QByteArray();
    QTest::newRow("ssh, user and port") << QByteArray("Tssh://alice@host.example:2222")
                                        << sshTarget("alice", "host.example", 2222) << QByteArray();
    QTest::newRow("ssh, port 22 when none")
        << QByteArray("ssh://host.example") << sshTarget("", "host.example", 22) << QByteArray();
    QTest::newRow("ssh with options")
        << QByteArray("SSH://bob@[::1],euc-jp,term=vt100,fast")
        << sshTarget("bob", "::1", 22, TextEncoding::EucJp, "vt100", true) << QByteArray();
    QTest::newRow("ssh does not speak telnet")
        << QByteArray("ssh://host.example,telnet") << std::optional<NetTarget>() << QByteArray();
    // The whole string is refused; the host is not dialled without the user name.
    QTest::newRow("user name that is an option to ssh")
        << QByteArray("ssh://-oProxyCommand=x@host") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("user name with shell text")
        << QByteArray("ssh://a;b@host") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("terminal type with shell text")
        << QByteArray("ssh://host,term=x;y") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("ssh without a host")
        << QByteArray("ssh://user@") << std::optional<NetTarget>() << QByteArray();
    // The interval in seconds comes first, then the count: 30/2 gives intervalSeconds 30 and count
    // 2.
    std::optional<NetTarget> checked = sshTarget("", "host", 22);
    checked->keepAlive = {.intervalSeconds = 30, .count = 2};
    QTest::newRow("ssh checks its link every 30 seconds, twice")
        << QByteArray("ssh://host,alive=30/2") << checked << QByteArray();
    // Switching the checks off is stored as an interval of 0 with the count left alone. Written as
    // a number, 0 is refused, as the row below shows.
    std::optional<NetTarget> unchecked = target("host", 23, NetTarget::Telnet::On);
    unchecked->keepAlive.intervalSeconds = 0;
    QTest::newRow("telnet without checks")
        << QByteArray("host,telnet,ALIVE=off") << unchecked << QByteArray();
    QTest::newRow("checks out of range")
        << QByteArray("ssh://host,alive=0/3") << std::optional<NetTarget>() << QByteArray();
  }
  void dialStrings() {
    QFETCH(QByteArray, dial);
    QFETCH(std::optional<NetTarget>, host);
    QFETCH(QByteArray, number);
    const DialTarget parsed = parseDialString(dial);
    QVERIFY(parsed.host == host);
    QCOMPARE(parsed.number, number);
    // What the phone book writes for a host reads back as the same host.
    if (host) QVERIFY2(parseBookTarget(formatBookTarget(*host)) == host, qPrintable(formatBookTarget(*host)));
  }

  // An option this program does not understand is named, not a reason to lose
  // the whole host; a dial of it names it too, and dials nothing.
  void optionsNotUnderstood_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");  // the address itself parses
    QTest::addColumn<QStringList>("unknown");
    QTest::newRow("a slip of the hand")
        << QStringLiteral("bbs.example.org:2323,fsat") << true << QStringList{QStringLiteral("fsat")};
    // Names come back trimmed, in their written case and order; fast and raw are understood and so
    // are missing from the list.
    QTest::newRow("known and unknown together")
        << QStringLiteral("host, fast ,Foo,raw,bar=1") << true
        << QStringList{QStringLiteral("Foo"), QStringLiteral("bar=1")};
    // An option known for another kind of connection counts as not understood here.
    QTest::newRow("telnet's option on SSH")
        << QStringLiteral("ssh://host,telnet") << true << QStringList{QStringLiteral("telnet")};
    QTest::newRow("a terminal type on raw TCP")
        << QStringLiteral("host,raw,term=vt100") << true << QStringList{QStringLiteral("term=vt100")};
    // The list holds one empty string, which differs from an empty list: the stray comma still
    // stops the dial.
    QTest::newRow("empty option") << QStringLiteral("host:23,") << true << QStringList{QString()};
    // As an older copy reads a newer one's option: kept, named, and not dialled.
    QTest::newRow("checks written wrong")
        << QStringLiteral("host,alive=15s") << true << QStringList{QStringLiteral("alive=15s")};
    QTest::newRow("all understood") << QStringLiteral("host,raw,fast,euc-jp,wide") << true << QStringList();
    // Only the failed address is checked in this row, since the test returns before it looks at
    // the options.
    QTest::newRow("address that does not parse") << QStringLiteral("bad host,foo") << false << QStringList();
  }
  // Compares three readers on one text: readBookTarget keeps the host and names the options,
  // parseBookTarget gives nothing if one is unknown, and parseDialString gives no host but passes
  // the names on.
  void optionsNotUnderstood() {
    QFETCH(QString, text);
    QFETCH(bool, address);
    QFETCH(QStringList, unknown);
    const std::optional<BookTarget> read = readBookTarget(text);
    QCOMPARE(read.has_value(), address);
    // Everything below dereferences read, which is empty when the address did not parse.
    if (!read) return;
    QCOMPARE(read->unknownOptions, unknown);
    QCOMPARE(parseBookTarget(text).has_value(), unknown.isEmpty());
    const DialTarget dialled = parseDialString("T" + text.toLatin1());
    QCOMPARE(dialled.host.has_value(), unknown.isEmpty());
    QCOMPARE(dialled.unknownOptions, unknown);
    // There is no first option to look for in a message when the list is empty.
    if (unknown.isEmpty()) return;
    // Only the first name is looked for, quoted with its comma; for the empty option that is 「,」.
    const QString told = unknownOptionsText(QStringLiteral("ダイヤルした接続先"), unknown);
    QVERIFY2(told.contains(QStringLiteral("「,%1」").arg(unknown.first())) &&
                 told.contains(QStringLiteral("NO CARRIER")),
             qPrintable(told));
  }

  void phoneBookFile_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray lines =
        "; the hosts\r\n"
        "[numbers]\r\n"
        "0120-00-0003 = bbs.example.org:2323 ; our BBS\r\n"
        "0120000004=127.0.0.1:23,telnet\r\n"
        "0120000005=127.0.0.1:2000,RAW,fast\r\n"
        "0120000006=host:23,shell\r\n"
        "0120000007=bad host\r\n"
        "=127.0.0.1:23\r\n"
        "no equals sign\r\n";
    // The two files differ only in their first comment line. In the second that line ends in LF
    // alone while the rest end in CRLF, so both line ends must work within one file.
    QTest::newRow("code page 932") << QByteArray("; \x83\x7A\x83\x58\x83\x67\r\n") + lines;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF; \xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88\n") +
                                           lines;
  }
  void phoneBookFile() {
    QFETCH(QByteArray, file);
    const PhoneBook book = PhoneBook::parse(file);
    // Of the seven entry lines three count. Those with an unknown option, a bad host, no number or
    // no equals sign are left out, without costing the good ones.
    QCOMPARE(book.size(), 3);
    // The file writes this number with hyphens and a comment after the host; it is found by its
    // digits alone.
    QVERIFY(book.find("0120000003") == target("bbs.example.org", 2323));
    QVERIFY(book.find("0120000004") == target("127.0.0.1", 23, NetTarget::Telnet::On));
    QVERIFY(book.find("0120000005") == target("127.0.0.1", 2000, NetTarget::Telnet::Off, true));
    QVERIFY(!book.find("0120000006"));
    QVERIFY(!book.find("0120000007"));
    // The number whose line holds an option not understood is told why it is not dialled.
    QVERIFY2(book.refusal("0120000006").contains(QStringLiteral("電話帳の番号 0120000006 の行の「,shell」")),
             qPrintable(book.refusal("0120000006")));
    // A refusal is given only where the address was read but an option was not. A bad host and a
    // good entry both give an empty text.
    QCOMPARE(book.refusal("0120000007"), QString());
    QCOMPARE(book.refusal("0120000003"), QString());
    QString problem;
    // A missing file is no problem to report: it reads as a book without entries.
    QVERIFY(!PhoneBook::read(QStringLiteral("/nonexistent/phonebook.ini"), &problem).find("0120000003"));
    QVERIFY(problem.isEmpty());
  }

  // Only a regular file is read, and only up to its limit: a link to a device
  // is not read without end, a named pipe does not wait for a writer.
  void readsOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("regular file") << QStringLiteral("file") << true;
    QTest::newRow("link to a regular file") << QStringLiteral("link") << true;
    QTest::newRow("link to /dev/zero") << QStringLiteral("device") << false;
    QTest::newRow("named pipe") << QStringLiteral("fifo") << false;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("larger than 1 MB") << QStringLiteral("large") << false;
  }
  // Puts one kind of object at the same path each time, then expects either the entry and no
  // problem, or no entry and a problem naming the path. A kind not listed in the chain falls
  // through to the large file.
  void readsOnlyRegularFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phonebook.ini"));
    const QByteArray entry = "0120000003=bbs.example.org:2323\n";
    // True only if the file opened and took every byte. The QFile closes on return, so the data is
    // on disk before the book is read.
    const auto write = [](const QString& to, const QByteArray& bytes) {
      QFile file(to);
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (kind == QStringLiteral("file")) {
      QVERIFY(write(path, entry));
    } else if (kind == QStringLiteral("link")) {
      QVERIFY(write(dir.filePath(QStringLiteral("real.ini")), entry));
      QVERIFY(QFile::link(dir.filePath(QStringLiteral("real.ini")), path));
    } else if (kind == QStringLiteral("device")) {
      QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QStringLiteral("fifo")) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QStringLiteral("folder")) {
      QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("phonebook.ini")));
    } else {
      // The entry's 32 bytes and 1,048,576 more make 1,048,608. The valid entry comes first, so a
      // reader that merely cut the file at its limit would find it and fail the test.
      QVERIFY(write(path, entry + QByteArray(1024 * 1024, ';')));
    }
    QString problem;
    const PhoneBook book = PhoneBook::read(path, &problem);
    QCOMPARE(book.find("0120000003").has_value(), read);
    QCOMPARE(problem.isEmpty(), read);
    if (!read) QVERIFY2(problem.contains(path), qPrintable(problem));
  }
};

QUORRIN_TEST(TestPhoneBook);
#include "tst_phone_book.moc"
