#include "common/test_registry.h"
#include "core/transfer_tail.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kFarCancel = QByteArray(10, '\x18') + QByteArray(10, '\b');

}  // namespace

// What a far end still sends after a cancel, and the host's text after it.
class TestTransferTail : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Pieces as they come, 10 ms apart; what goes back to the screen, if the
  // bytes end the tail (else the time does).
  void whatIsTheHosts_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<std::optional<QByteArray>>("host");
    QTest::newRow("the far end's cancel, then its shell")
        << QList<QByteArray>{"\x01\x7f**data\x18h\x12", "more" + kFarCancel.left(4), kFarCancel.mid(4) + "$ "}
        << std::optional<QByteArray>("$ ");
    QTest::newRow("the cancel's last backspace in a read of its own")
        << QList<QByteArray>{"data" + kFarCancel.chopped(1), "\b", "after 1\r\n"}
        << std::optional<QByteArray>("after 1\r\n");
    QTest::newRow("the far end's cancel and nothing more")
        << QList<QByteArray>{"data" + kFarCancel} << std::optional<QByteArray>();
    QTest::newRow("ZDLE escapes, ENQ and a ZMODEM start in data")
        << QList<QByteArray>{"\x18h\x18X\x05**\x18"
                             "B00",
                             "\x18"}
        << std::optional<QByteArray>();
  }
  // A far end that stopped without a cancel of its own: the quiet line ends
  // the tail, and the text that ended what came, from a piece's start on, is
  // the host's prompt. (`stream` comes in pieces split at '|'.)
  void theTextThatEndsTheStream_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("host");
    const auto cp932 = static_cast<int>(TextEncoding::Cp932);
    const auto utf8 = static_cast<int>(TextEncoding::Utf8);
    QTest::newRow("the shell's line after data") << cp932 << "\x9a\xc4\x18\x01p\"O9Y|after 128\r\n$ "_ba
                                                 << "after 128\r\n$ "_ba;
    QTest::newRow("a coloured prompt") << utf8 << "\x00\xff|\x1b[32mtaro@host\x1b[0m:~$ "_ba
                                       << "\x1b[32mtaro@host\x1b[0m:~$ "_ba;
    QTest::newRow("a Japanese prompt") << utf8 << "\x10\xfe|\xe3\x81\x82> "_ba
                                       << "\xe3\x81\x82> "_ba;
    QTest::newRow("the prompt in the data's last piece")
        << cp932 << "\x9a\xc4\x18\x01p\"O9Yafter 128\r\n$ "_ba << QByteArray();
    QTest::newRow("data alone") << cp932 << "\x9a\xc4\x18\x01\x7f\x05|Yz"_ba << QByteArray();
    QTest::newRow("nothing") << cp932 << QByteArray() << QByteArray();
  }
  void theTextThatEndsTheStream() {
    QFETCH(int, encoding);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, host);
    TransferTail tail(0, static_cast<TextEncoding>(encoding));
    QVERIFY(!tail.feed(QByteArray(4096, '\x01'), 5));
    for (const QByteArray& piece : stream.split('|')) QVERIFY(!tail.feed(piece, 10));
    QVERIFY(tail.over(10 + TransferTail::kQuietMs));
    QCOMPARE(tail.textAtTheEnd(), host);
  }
  void whatIsTheHosts() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(std::optional<QByteArray>, host);
    qint64 now = 5000;
    TransferTail tail(now, TextEncoding::Cp932);
    std::optional<QByteArray> given;
    for (const QByteArray& piece : pieces) {
      QVERIFY2(!given, "the tail ended before its last piece");
      now += 10;
      QVERIFY(!tail.over(now));
      given = tail.feed(piece, now);
    }
    QCOMPARE(given, host);
    if (!host) {
      QCOMPARE(tail.nextDeadline(), now + TransferTail::kQuietMs);
      QVERIFY(!tail.over(now + TransferTail::kQuietMs - 1));
      QVERIFY(tail.over(now + TransferTail::kQuietMs));
    }
  }

  // A far end that never stops does not hold the line beyond the tail's limit.
  void endlessDataEndsAtTheLimit() {
    TransferTail tail(0, TextEncoding::Cp932);
    qint64 now = 0;
    for (; !tail.over(now); now += 100) QVERIFY(!tail.feed("\x18h data data", now));
    QCOMPARE(now, TransferTail::kMostMs);
  }
};

QUORRIN_TEST(TestTransferTail);
#include "tst_transfer_tail.moc"
