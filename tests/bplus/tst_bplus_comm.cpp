#include "common/file_bytes.h"
#include "common/recorded_comm.h"
#include "common/test_registry.h"
#include "core/bplus/control_bytes.h"
#include "core/bplus/packet_codec.h"
#include "core/bplus/responder.h"
#include "core/cp932.h"
#include "sim/bplus/test_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bplus;

namespace {

const QByteArray kData = pseudoRandomBytes(1500, 3);

// Everything a host says in a one-file download, in one piece: its
// parameters, the ACK of ours, `TD`, the size it announces in `TI` (if any),
// one data packet and `TC`.
QByteArray hostDownload(const QByteArray& name, std::optional<qint64> announced = std::nullopt) {
  int seq = 2;
  const auto packet = [&seq](char type, const QByteArray& body) {
    seq = nextSeq(seq);
    return encodePacket(seq, type, body, QuoteSet::minimal(), CheckMethod::Crc16);
  };
  QByteArray bytes = encodeParamsPacket(1, ResponderOptions::defaultOffer().encode()) + QByteArrayLiteral(
                                                                                            "\x10"
                                                                                            "2");
  bytes += packet('T', "DB" + name);
  if (announced) bytes += packet('T', "IB " + QByteArray::number(*announced));
  bytes += packet('N', kData);
  bytes += packet('T', "C");
  return bytes;
}

// The component's events, with the transfer status where it changed.
struct Events {
  QStringList seen;
  explicit Events(Comm& comm) {
    QObject::connect(&comm, &Comm::commEvent, &comm, [this, &comm] {
      seen << (comm.CommEvent() == Comm::TransferChanged
                   ? QStringLiteral("status %1").arg(comm.TransferStatus())
                   : QStringLiteral("event %1").arg(comm.CommEvent()));
    });
  }
};

// A download folder and, apart from it, the current directory.
struct Folders {
  QTemporaryDir down;
  QTemporaryDir current;
  QString before = QDir::currentPath();
  Folders() { QDir::setCurrent(current.path()); }
  ~Folders() { QDir::setCurrent(before); }
  QString inDown(const QString& name) const { return QDir(down.path()).filePath(name); }
};

}  // namespace

class TestBPlusComm : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void downloadLandsOnlyInTheDownloadFolder_data();
  void downloadLandsOnlyInTheDownloadFolder();
  void bytesAfterTheEndAreReceived();
  void fileFailuresFailTheTransfer_data();
  void fileFailuresFailTheTransfer();
  void wrongSizeIsToldAndNotSaved();
};

// Whatever the current directory, a receive writes in the folder it is given
// and a send nowhere.
void TestBPlusComm::downloadLandsOnlyInTheDownloadFolder_data() {
  QTest::addColumn<bool>("sending");
  QTest::newRow("receive") << false;
  QTest::newRow("send") << true;
}

void TestBPlusComm::downloadLandsOnlyInTheDownloadFolder() {
  QFETCH(bool, sending);
  Folders folders;
  RecordedComm rc;
  Events events(rc.comm);
  if (sending) {
    rc.comm.StartBPlusSend(QDir(folders.down.path()).filePath(QStringLiteral("UP.BIN")));
  } else {
    rc.comm.StartBPlusReceive(folders.down.path());
  }
  rc.line->deliver(hostDownload("FILE.BIN"));

  QCOMPARE(events.seen, (QStringList{QStringLiteral("status 3"),
                                     sending ? QStringLiteral("status -1") : QStringLiteral("status 0")}));
  QCOMPARE(QDir(folders.current.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  const QStringList landed = QDir(folders.down.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  QCOMPARE(landed, sending ? QStringList() : QStringList{QStringLiteral("FILE.BIN")});
  if (!sending) QCOMPARE(fileBytes(folders.inDown(QStringLiteral("FILE.BIN"))), kData);
}

// Host text and the next session's ENQ that come in the same read as the last
// packet reach the program as received data, after the end of the transfer.
void TestBPlusComm::bytesAfterTheEndAreReceived() {
  Folders folders;
  RecordedComm rc;
  rc.comm.setReceiveNotify(true);
  Events events(rc.comm);
  rc.comm.StartBPlusReceive(folders.down.path());
  const QString after = QStringLiteral("\r\n転送を終了しました。\r\n\x05");
  rc.line->deliver(hostDownload("FILE.BIN") + encodeCp932(after));

  QCOMPARE(events.seen, (QStringList{QStringLiteral("status 3"), QStringLiteral("status 0"),
                                     QStringLiteral("event %1").arg(Comm::DataWaiting)}));
  QCOMPARE(rc.comm.TakeReceived(), after);
  QCOMPARE(fileBytes(folders.inDown(QStringLiteral("FILE.BIN"))), kData);
}

// `partLink`, `nameLink`: where a link in place of the partial file or of the
// final name points (empty: no link). /dev/full fails every write as a full
// disk does; a link to nowhere leaves the name looking free but taken.
void TestBPlusComm::fileFailuresFailTheTransfer_data() {
  QTest::addColumn<QString>("partLink");
  QTest::addColumn<QString>("nameLink");
  QTest::addColumn<bool>("dataKept");
  QTest::newRow("disk full") << QStringLiteral("/dev/full") << QString() << false;
  QTest::newRow("name cannot be given") << QString() << QStringLiteral("missing/FILE.BIN") << true;
}

void TestBPlusComm::fileFailuresFailTheTransfer() {
  QFETCH(QString, partLink);
  QFETCH(QString, nameLink);
  QFETCH(bool, dataKept);
  Folders folders;
  const QString part = folders.inDown(QStringLiteral("FILE.BIN.part"));
  if (!partLink.isEmpty()) QVERIFY(QFile::link(partLink, part));
  if (!nameLink.isEmpty()) QVERIFY(QFile::link(nameLink, folders.inDown(QStringLiteral("FILE.BIN"))));
  RecordedComm rc;
  Events events(rc.comm);
  rc.comm.StartBPlusReceive(folders.down.path());
  rc.line->deliver(hostDownload("FILE.BIN"));

  QCOMPARE(events.seen, (QStringList{QStringLiteral("status 3"), QStringLiteral("status -1")}));
  QVERIFY2(rc.comm.TransferProblem().contains(part), qPrintable(rc.comm.TransferProblem()));
  QCOMPARE(rc.comm.XferSource(), part);
  QVERIFY(QFileInfo(part).isSymLink() || QFileInfo::exists(part));
  if (dataKept) QCOMPARE(fileBytes(part), kData);
}

// Data short of the size the host announced: no file of that name, and the
// error names both sizes and where the data is.
void TestBPlusComm::wrongSizeIsToldAndNotSaved() {
  Folders folders;
  RecordedComm rc;
  Events events(rc.comm);
  rc.comm.StartBPlusReceive(folders.down.path());
  rc.line->deliver(hostDownload("FILE.BIN", 5000));

  QCOMPARE(events.seen, (QStringList{QStringLiteral("status 3"), QStringLiteral("status -1")}));
  const QString part = folders.inDown(QStringLiteral("FILE.BIN.part"));
  QCOMPARE(rc.comm.TransferProblem(),
           QStringLiteral("受信した大きさ（1500 バイト）がホストの知らせた大きさ（5000 バイト）と違うため、"
                          "ファイルにしませんでした。受信したデータは %1 にあります。")
               .arg(part));
  QVERIFY(!QFileInfo::exists(folders.inDown(QStringLiteral("FILE.BIN"))));
  QCOMPARE(fileBytes(part), kData);
  QVERIFY(rc.written().endsWith(QByteArray(4, '\x10')));
}

QUORRIN_TEST(TestBPlusComm);
#include "tst_bplus_comm.moc"
