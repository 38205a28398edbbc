#include "common/test_registry.h"
#include "core/zmodem_offer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What Debian's sz (lrzsz 0.12.21) wrote, from its start to the XON after
// its ZFILE, once a receiver's ZRINIT had answered it: with 32-bit CRCs, with
// 16-bit CRCs (a receiver that cannot do 32), and with every control escaped
// ("sz -e", ZRINIT asking for it). Both files' time is 2001-02-03 04:05:06 UTC.
template <size_t N>
QByteArray bytesOf(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}
const QByteArray kCrc32 = bytesOf(
    "rz\x0d**\x18"
    "B00000000000000\x0d\x8a\x11*\x18"
    "C\x04\x00\x00\x00\x01Ka\xa5"
    "Dnotes.txt\x00"
    "13 7236701562 100644 0 1 13\x00\x18k\x88\x00\x86\xcd\x11");
const QByteArray kCrc16 = bytesOf(
    "rz\x0d**\x18"
    "B00000000000000\x0d\x8a\x11*\x18"
    "A\x04\x00\x00\x00\x01\x99'a b.bin\x00"
    "5000 7236701562 100644 0 1 5000\x00\x18k>\xcd\x11");
const QByteArray kEscaped = bytesOf(
    "rz\x0d**\x18"
    "B00000000000000\x0d\x8a\x11*\x18"
    "C\x18"
    "D\x18@\x18@\x18@\x18"
    "AKa\xa5"
    "Dnotes.txt\x18@13 7236701562 100644 0 1 13\x18@\x18k\x18\xc8\x18@\x18\xc6\xcd\x11");
constexpr qint64 kTime = 981173106;
// Where each ZFILE frame begins: after sz's "rz\r" and its ZRQINIT.
constexpr qsizetype kFrameAt = 3 + 4 + 14 + 3;

// Everything fed in pieces of `piece` bytes; the offers found, and where in
// the whole each was found to end.
struct Seen {
  QList<ZmodemOffers::Found> found;
  QList<qsizetype> endsAt;
};
Seen feedInPieces(const QByteArray& bytes, qsizetype piece) {
  ZmodemOffers offers;
  Seen seen;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    QByteArray rest = bytes.mid(at, piece);
    qsizetype base = at;
    while (!rest.isEmpty()) {
      qsizetype used = 0;
      const std::optional<ZmodemOffers::Found> found = offers.feed(rest, &used);
      if (found) {
        seen.found << *found;
        seen.endsAt << base + used;
      }
      rest = rest.mid(used);
      base += used;
    }
  }
  return seen;
}

}  // namespace

class TestZmodemOffer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void offersOfSz_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("piece");
    for (const int piece : {1 << 20, 1, 7}) {
      const QByteArray in = piece == 1 ? "a byte at a time"_ba : piece == 7 ? "in pieces"_ba : "whole"_ba;
      QTest::newRow(("32-bit CRC, " + in).constData()) << kCrc32 << "notes.txt"_ba << qint64(13) << piece;
      QTest::newRow(("16-bit CRC, " + in).constData()) << kCrc16 << "a b.bin"_ba << qint64(5000) << piece;
      QTest::newRow(("every control escaped, " + in).constData())
          << kEscaped << "notes.txt"_ba << qint64(13) << piece;
    }
  }
  // The offer is found at its last CRC byte, the frame whole as it came;
  // the XON after it is left for the next call.
  void offersOfSz() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, name);
    QFETCH(qint64, size);
    QFETCH(int, piece);
    const Seen seen = feedInPieces(bytes, piece);
    QCOMPARE(seen.found.size(), 1);
    QCOMPARE(seen.found[0].offer, (ZmodemOffer{.name = name, .size = size, .mtime = kTime}));
    QCOMPARE(seen.endsAt[0], bytes.size() - 1);
    QCOMPARE(seen.found[0].frame, bytes.mid(kFrameAt, bytes.size() - 1 - kFrameAt));
  }

  // What breaks a CRC, or is no ZFILE, is no offer.
  void notOffers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray name = kCrc32;
    name[name.indexOf("notes") + 1] = 'x';
    QTest::newRow("a name changed on the way") << name;
    QByteArray header = kCrc16;
    header[kFrameAt + 4] = '\x01';
    QTest::newRow("a header changed on the way") << header;
    QTest::newRow("the frame cut short") << kCrc32.left(kCrc32.size() - 2);
    QTest::newRow("the sender's ZRQINIT alone") << kCrc32.left(kFrameAt);
    QByteArray broken = kEscaped;
    broken.replace("\x18@13",
                   "\x18\x01"
                   "13");
    QTest::newRow("an escape that is none") << broken;
  }
  void notOffers() {
    QFETCH(QByteArray, bytes);
    QVERIFY(feedInPieces(bytes, 1 << 20).found.isEmpty());
    QVERIFY(feedInPieces(bytes, 1).found.isEmpty());
  }

  // Two offers after each other, and one after garbage with stars in it.
  void offersInARow() {
    const QByteArray frame32 = kCrc32.mid(kFrameAt);
    const QByteArray frame16 = kCrc16.mid(kFrameAt);
    const Seen seen = feedInPieces(frame32 + "***\x18Zjunk*"_ba + frame16, 1 << 20);
    QCOMPARE(seen.found.size(), 2);
    QCOMPARE(seen.found[0].offer.name, "notes.txt"_ba);
    QCOMPARE(seen.found[1].offer.name, "a b.bin"_ba);
  }

  // rz's opening ZRINIT as Debian's rz writes it.
  void receiversGreeting_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qsizetype>("end");  // -1: not all of it yet
    const QByteArray zrinit =
        "**\x18"
        "B0100000023be50\r\x8a\x11"_ba;
    QTest::newRow("whole") << zrinit << zrinit.size();
    QTest::newRow("and more after it") << zrinit +
                                              "**\x18"
                                              "B09"_ba
                                       << zrinit.size();
    QTest::newRow("before its XON") << zrinit.chopped(1) << zrinit.size() - 1;
    QTest::newRow("not all of it") << zrinit.left(12) << qsizetype(-1);
  }
  void receiversGreeting() {
    QFETCH(QByteArray, output);
    QFETCH(qsizetype, end);
    QCOMPARE(endOfFirstHexHeader(output).value_or(-1), end);
  }
};

QUORRIN_TEST(TestZmodemOffer);
#include "tst_zmodem_offer.moc"
