#include "common/test_registry.h"
#include "netmodem/phone_book.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<NetTarget>)

namespace {

std::optional<NetTarget> target(const char* host, quint16 port,
                                NetTarget::Telnet telnet = NetTarget::Telnet::Auto, bool fast = false) {
  return NetTarget{QString::fromLatin1(host), port, telnet, fast};
}

}  // namespace

class TestPhoneBook : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dialStrings_data() {
    QTest::addColumn<QByteArray>("dial");
    QTest::addColumn<std::optional<NetTarget>>("host");
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("host and port") << QByteArray("Tbbs.example.org:2323") << target("bbs.example.org", 2323)
                                   << QByteArray();
    QTest::newRow("host alone is port 23")
        << QByteArray("P bbs.example.org") << target("bbs.example.org", 23) << QByteArray();
    QTest::newRow("ATD without type")
        << QByteArray("192.0.2.7:23") << target("192.0.2.7", 23) << QByteArray();
    QTest::newRow("IPv6") << QByteArray("T[::1]:2323") << target("::1", 2323) << QByteArray();
    QTest::newRow("number") << QByteArray("T0120-00-0003") << std::optional<NetTarget>()
                            << QByteArray("0120000003");
    QTest::newRow("number with pause")
        << QByteArray("T 9,(03) 1234") << std::optional<NetTarget>() << QByteArray("9031234");
    QTest::newRow("port out of range")
        << QByteArray("Thost:65536") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("port zero") << QByteArray("Thost:0") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("shell text") << QByteArray("Thost;rm -rf ~") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("space in name") << QByteArray("Tbad host:23") << std::optional<NetTarget>()
                                   << QByteArray();
    QTest::newRow("label with a dash at its end")
        << QByteArray("Tbad-.example:23") << std::optional<NetTarget>() << QByteArray();
    QTest::newRow("nothing") << QByteArray("T") << std::optional<NetTarget>() << QByteArray();
  }
  void dialStrings() {
    QFETCH(QByteArray, dial);
    QFETCH(std::optional<NetTarget>, host);
    QFETCH(QByteArray, number);
    const DialTarget parsed = parseDialString(dial);
    QVERIFY(parsed.host == host);
    QCOMPARE(parsed.number, number);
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
    QTest::newRow("code page 932") << QByteArray("; \x83\x7A\x83\x58\x83\x67\r\n") + lines;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF; \xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88\n") +
                                           lines;
  }
  void phoneBookFile() {
    QFETCH(QByteArray, file);
    const PhoneBook book = PhoneBook::parse(file);
    QCOMPARE(book.size(), 3);
    QVERIFY(book.find("0120000003") == target("bbs.example.org", 2323));
    QVERIFY(book.find("0120000004") == target("127.0.0.1", 23, NetTarget::Telnet::On));
    QVERIFY(book.find("0120000005") == target("127.0.0.1", 2000, NetTarget::Telnet::Off, true));
    QVERIFY(!book.find("0120000006"));
    QVERIFY(!book.find("0120000007"));
    QVERIFY(!PhoneBook::read(QStringLiteral("/nonexistent/phonebook.ini")).find("0120000003"));
  }
};

QUORRIN_TEST(TestPhoneBook);
#include "tst_phone_book.moc"
