/*
 * Checks when an interrupted ZMODEM download may go on from a partial file, and which name a
 * renamed file gets. A test puts a file of a chosen size into a shared temporary folder, attaches
 * the sender's offer to it with recordOffer, and asks partialFor which file matches the offer made
 * now. The record lives in the file's extended attributes, so a probe before each test skips it
 * where the file system keeps none.
 */
#include "common/test_registry.h"
#include "terminal/partial_offer.h"
#include "terminal/zmodem_resume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const ZmodemOffer kOffer{.name = "big.bin"_ba, .size = 10'000, .mtime = 981173106};

bool put(const QString& path, qsizetype size) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

}  // namespace

// Lets Qt Test carry a ZmodemOffer in a data column; it has to stand at global scope, ahead of the
// columns that use the type.
Q_DECLARE_METATYPE(ZmodemOffer)

// Which partial file a download may go on from: only one of the same file
// as the sender describes it, with something to go on from.
class TestPartialOffer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    QVERIFY(put(dir_.filePath(u"probe"_s), 1));
    if (!recordOffer(dir_.filePath(u"probe"_s), kOffer))
      QSKIP("the temporary folder's file system keeps no extended attributes");
  }

  void whichPartial_data() {
    QTest::addColumn<ZmodemOffer>("recorded");  // on big.bin.part
    QTest::addColumn<qsizetype>("size");        // of big.bin.part
    QTest::addColumn<ZmodemOffer>("offered");
    QTest::addColumn<bool>("found");
    ZmodemOffer later = kOffer;
    later.mtime += 1;
    ZmodemOffer longer = kOffer;
    longer.size += 1;
    ZmodemOffer other = kOffer;
    other.name = "other.bin"_ba;
    ZmodemOffer timeless = kOffer;
    timeless.mtime = 0;
    QTest::newRow("the same file") << kOffer << qsizetype(5'000) << kOffer << true;
    QTest::newRow("changed since") << kOffer << qsizetype(5'000) << later << false;
    QTest::newRow("another size") << kOffer << qsizetype(5'000) << longer << false;
    QTest::newRow("another name") << kOffer << qsizetype(5'000) << other << false;
    QTest::newRow("a sender that tells no time") << timeless << qsizetype(5'000) << timeless << false;
    // 1,023 bytes is one short of 1,024, so even a matching record is not enough to go on from.
    QTest::newRow("less than a kilobyte") << kOffer << qsizetype(1'023) << kOffer << false;
    QTest::newRow("as long as the whole") << kOffer << qsizetype(10'000) << kOffer << false;
  }
  void whichPartial() {
    QFETCH(ZmodemOffer, recorded);
    QFETCH(qsizetype, size);
    QFETCH(ZmodemOffer, offered);
    QFETCH(bool, found);
    const QString part = dir_.filePath(u"big.bin.part"_s);
    QVERIFY(put(part, size));
    recordOffer(part, recorded);
    QCOMPARE(partialFor(dir_.path(), offered), found ? part : QString());
    // The next row uses the same name, so the file has to go, and its record with it.
    QFile::remove(part);
  }

  // A record is only read from a file's own name, never through a link, and never from a file without one.
  void onlyMarkedFilesOfTheirOwn() {
    const QString part = dir_.filePath(u"big.bin.part"_s);
    QVERIFY(put(part, 5'000));
    QCOMPARE(partialFor(dir_.path(), kOffer), QString());
    QVERIFY(recordOffer(part, kOffer));
    QCOMPARE(recordedOffer(part), std::optional<ZmodemOffer>(kOffer));
    // The attributes move with the renamed file, so the link put under the expected name leads to
    // a marked file and must still be refused.
    QVERIFY(QFile::rename(part, dir_.filePath(u"elsewhere"_s)));
    QVERIFY(QFile::link(dir_.filePath(u"elsewhere"_s), part));
    QCOMPARE(partialFor(dir_.path(), kOffer), QString());
    QFile::remove(part);
    // QFile::rename does not overwrite, so the link had to be removed first.
    QVERIFY(QFile::rename(dir_.filePath(u"elsewhere"_s), part));
    forgetOffer(part);
    QCOMPARE(recordedOffer(part), std::nullopt);
    QFile::remove(part);
  }

  // rz's "--rename": the name, else name.0, name.1 ...
  void namesAsRzGivesThem() {
    QCOMPARE(renamedAsRzDoes(QDir(dir_.path()), u"f"_s), u"f"_s);
    QVERIFY(put(dir_.filePath(u"f"_s), 1));
    QCOMPARE(renamedAsRzDoes(QDir(dir_.path()), u"f"_s), u"f.0"_s);
    QVERIFY(put(dir_.filePath(u"f.0"_s), 1));
    QCOMPARE(renamedAsRzDoes(QDir(dir_.path()), u"f"_s), u"f.1"_s);
  }

 private:
  QTemporaryDir dir_;
};

QUORRIN_TEST(TestPartialOffer);
#include "tst_partial_offer.moc"
