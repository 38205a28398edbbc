#include "common/test_registry.h"
#include "core/line_progress.h"
#include "core/lrzsz.h"

#include <QTest>

Q_DECLARE_METATYPE(FileTransferJob)

namespace {

const QByteArray kZdle("\x18");

// "none", or the header found and where it began: "ZRQINIT at 3".
QString detect(const QList<QByteArray>& reads) {
  ZmodemDetector detector;
  QString result = QStringLiteral("none");
  for (const QByteArray& read : reads) {
    if (const std::optional<ZmodemDetector::Found> found = detector.feed(read))
      return QStringLiteral("%1 at %2")
          .arg(found->header == ZmodemDetector::Header::ZrqInit ? QStringLiteral("ZRQINIT")
                                                                : QStringLiteral("ZRINIT"))
          .arg(found->at);
  }
  return result;
}

QString events(const QList<QByteArray>& reads) {
  ToolReport report;
  QStringList said;
  for (const QByteArray& read : reads)
    for (const tool_report::Event& event : report.feed(read)) {
      if (const auto* started = std::get_if<tool_report::FileStarted>(&event))
        said << QStringLiteral("file %1").arg(started->name);
      else if (const auto* counted = std::get_if<tool_report::Bytes>(&event))
        said << QStringLiteral("%1/%2").arg(counted->bytes).arg(counted->total);
      else if (const auto* skipped = std::get_if<tool_report::Skipped>(&event))
        said << QStringLiteral("skipped %1").arg(skipped->name);
    }
  return said.join(QStringLiteral("; "));
}

}  // namespace

class TestLrzsz : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void detectsTheOpeningHeader_data() {
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("expected");
    const QByteArray zrqinit = "**" + kZdle + "B00000000000000\r\x8a\x11";
    const QByteArray zrinit = "**" + kZdle + "B0100000023be50\r\x8a\x11";
    QTest::newRow("sz's start after its rz line") << QList<QByteArray>{"rz\r" + zrqinit} << "ZRQINIT at 3";
    QTest::newRow("rz's start") << QList<QByteArray>{zrinit} << "ZRINIT at 0";
    QTest::newRow("split in every place")
        << QList<QByteArray>{"ab*", "*", kZdle, "B", "0", "0", "00000000", "000", "0\r\x8a"}
        << "ZRQINIT at -17";
    QTest::newRow("split after the marker")
        << QList<QByteArray>{"x**" + kZdle + "B0", "100000023be50rest"} << "ZRINIT at -5";
    QTest::newRow("another frame type") << QList<QByteArray>{"**" + kZdle + "B0200000000a5a5"} << "none";
    QTest::newRow("a second star before the marker") << QList<QByteArray>{"*" + zrqinit} << "ZRQINIT at 1";
    QTest::newRow("one star") << QList<QByteArray>{"$ " + zrqinit.mid(1)} << "ZRQINIT at 2";
    QTest::newRow("text with stars") << QList<QByteArray>{"** note **\r\n", "B00"} << "none";
    QTest::newRow("header without ZDLE") << QList<QByteArray>{"**B00000000000000"} << "none";
    // Only a whole header with its CRC opens a session: its start in text is text.
    QTest::newRow("the start alone, then text")
        << QList<QByteArray>{"**" + kZdle + "B00", " and more text"} << "none";
    QTest::newRow("a wrong CRC") << QList<QByteArray>{"**" + kZdle + "B0100000023be51"} << "none";
    QTest::newRow("upper-case hex") << QList<QByteArray>{"**" + kZdle + "B0100000023BE50"} << "none";
  }
  void detectsTheOpeningHeader() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, expected);
    QCOMPARE(detect(reads), expected);
  }

  // Reads arrive as given; the answer is where the host's text begins, in the read that holds it.
  void findsWhereTheSessionEnds_data() {
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("expected");
    const QByteArray fin = "**" + kZdle + "B0800000000022d\r\x8a";
    const auto down = static_cast<int>(FileDirection::Download);
    const auto up = static_cast<int>(FileDirection::Upload);
    QTest::newRow("the sender's OO, then the prompt")
        << down << QList<QByteArray>{"data", fin, "OO$ "} << "read 2 at 2";
    QTest::newRow("ZFIN and OO in one read")
        << down << QList<QByteArray>{"x" + fin + "OOafter"} << "read 0 at 23";
    QTest::newRow("the header split")
        << down << QList<QByteArray>{fin.left(3), fin.mid(3) + "O", "O$"} << "read 2 at 1";
    QTest::newRow("no OO yet") << down << QList<QByteArray>{fin, "O"} << "none";
    QTest::newRow("the prompt without OO")
        << down << QList<QByteArray>{"data", fin + "after 0"} << "read 1 at 20";
    QTest::newRow("the prompt after the header's read")
        << down << QList<QByteArray>{fin, "$ "} << "read 1 at 0";
    QTest::newRow("half an OO") << down << QList<QByteArray>{fin + "O", "$ "} << "read 1 at 0";
    QTest::newRow("the start of a header, then the prompt")
        << down << QList<QByteArray>{fin + "**", "x$ "} << "read 1 at 0";
    QTest::newRow("a repeated ZFIN, then OO")
        << down << QList<QByteArray>{fin, fin.left(9), fin.mid(9) + "OO$"} << "read 2 at 13";
    QTest::newRow("OO without ZFIN is data") << down << QList<QByteArray>{"OO", "OO"} << "none";
    QTest::newRow("the receiver's ZFIN, then the prompt")
        << up << QList<QByteArray>{fin + "$ "} << "read 0 at 20";
    QTest::newRow("the receiver's ZFIN cut short")
        << up << QList<QByteArray>{fin.left(19), "\x8a$ "} << "read 1 at 1";
  }
  void findsWhereTheSessionEnds() {
    QFETCH(int, direction);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, expected);
    ZmodemEnd end{FileDirection(direction)};
    QString found = QStringLiteral("none");
    for (qsizetype i = 0; i < reads.size(); ++i) {
      if (const std::optional<qsizetype> at = end.feed(reads.at(i))) {
        found = QStringLiteral("read %1 at %2").arg(i).arg(*at);
        break;
      }
    }
    QCOMPARE(found, expected);
  }

  void readsTheToolsReport_data() {
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("expected");
    QTest::newRow("rz, a file and its counters")
        << QList<QByteArray>{"rz waiting to receive.\rReceiving: big.0\n",
                             "\rBytes received:    1024/  300000   BPS:23840    ETA 00:12  \rBytes rec",
                             "eived:  300000/  300000   BPS:136537 \r\nTransfer complete\n"}
        << "file big.0; 1024/300000; 300000/300000";
    QTest::newRow("sz's last counter has no total")
        << QList<QByteArray>{"Sending: a b\n\rBytes Sent:   1024/   2000   BPS:1 ETA 00:00  \r"
                             "Bytes Sent:   2000   BPS:3330151      \n"}
        << "file a b; 1024/2000; 2000/-1";
    QTest::newRow("a name with a control character")
        << QList<QByteArray>{"Receiving: c\x01" "d\n"} << "file c\x01" "d";
    QTest::newRow("block counts are not bytes") << QList<QByteArray>{"\rBlocks received: 40\r"} << "";
    QTest::newRow("sz, the receiver skips a file")
        << QList<QByteArray>{"Sending: f.txt\nsz: skipped: /up/f.txt\n"} << "file f.txt; skipped /up/f.txt";
    QTest::newRow("sb's batch ends with a file of no name")
        << QList<QByteArray>{"Sending: s.bin\n\rYmodem sectors/kbytes sent:   1/ 0k\rBytes Sent:    128   BPS:63"
                             "        \nSending: \n"}
        << "file s.bin; 128/-1";
  }
  void readsTheToolsReport() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, expected);
    QCOMPARE(events(reads), expected);
  }

  void keepsTheToolsLastWords() {
    ToolReport report;
    report.feed(
        "rz waiting to receive.\rReceiving: ../x\n\rBytes received:  10/  20   BPS:1\r\n"
        "rz:\tSecurity Violation\r\nrz: caught signal -1; exiting");
    QCOMPARE(report.lastWords(), QStringLiteral("rz waiting to receive.\nrz: Security Violation\n"
                                                "rz: caught signal -1; exiting"));
  }

  void seesTheHostsCancel_data() {
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("cancelled");
    const QByteArray can(1, '\x18');
    QTest::newRow("lrzsz's cancel") << QList<QByteArray>{"data" + can.repeated(8) + QByteArray(8, '\b')}
                                    << true;
    QTest::newRow("split across reads") << QList<QByteArray>{can.repeated(3), can.repeated(2) + "$ "} << true;
    QTest::newRow("escaped CANs in a frame")
        << QList<QByteArray>{("**" + can + "B0900").repeated(2) + (can + "X").repeated(6)} << false;
    QTest::newRow("four, then data") << QList<QByteArray>{can.repeated(4), "x" + can} << false;
  }
  void seesTheHostsCancel() {
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, cancelled);
    ZmodemCancel cancel;
    bool seen = false;
    for (const QByteArray& read : reads) seen = cancel.feed(read);
    QCOMPARE(seen, cancelled);
  }

  // What rz says when it cannot write, as Debian's rz says it on a full
  // tmpfs, under a file size limit and over a quota; other words are no disk's.
  void tellsTheDisksTrouble_data() {
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<int>("trouble");
    using tool_report::DiskTrouble;
    QTest::newRow("a full disk") << QByteArray(
                                        "Receiving: big.bin\n\rBytes received:  996352/1000000   BPS:1 "
                                        "ETA 00:00  rz: file close error: No space left on device\n"
                                        "free(): double free detected in tcache 2\n")
                                 << int(DiskTrouble::Full);
    QTest::newRow("the quota") << QByteArray("rz: file close error: Disk quota exceeded\n")
                               << int(DiskTrouble::Full);
    QTest::newRow("a file size limit")
        << QByteArray("rz: file close error: File too large\nfree(): double free detected in tcache 2\n")
        << int(DiskTrouble::FileTooLarge);
    QTest::newRow("a refused name") << QByteArray("rz:\tSecurity Violation\r\nrz: caught signal -1; exiting")
                                    << int(DiskTrouble::None);
  }
  void tellsTheDisksTrouble() {
    QFETCH(QByteArray, said);
    QFETCH(int, trouble);
    ToolReport report;
    report.feed(said);
    QCOMPARE(int(report.diskTrouble()), trouble);
  }

  // The reports of Debian's sz, sb and sx for the files they were given.
  void talliesAnUpload_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("skipped");
    const auto z = int(FileProtocol::Zmodem);
    const QStringList two{QStringLiteral("/up/f.txt"), QStringLiteral("/up/g.txt")};
    QTest::newRow("the receiver has the first")
        << z << two
        << QByteArray(
               "Sending: f.txt\nsz: skipped: /up/f.txt\nSending: g.txt\n\rBytes Sent:      2   BPS:5797"
               "                            \n\r\nTransfer complete\n")
        << QStringList{QStringLiteral("/up/g.txt")} << QStringList{QStringLiteral("/up/f.txt")};
    QTest::newRow("no answer: nothing went")
        << z << two << QByteArray("Retry 0: Timeout on pathname\n\r\nTransfer incomplete\n") << QStringList{}
        << QStringList{};
    QTest::newRow("cut off in the second")
        << z << two
        << QByteArray(
               "Sending: f.txt\n\rBytes Sent:      6   BPS:1   \nSending: g.txt\n\rBytes Sent:   1024/ "
               "300000   BPS:5990191  ETA 00:00  ")
        << QStringList{QStringLiteral("/up/f.txt")} << QStringList{};
    QTest::newRow("one name in two folders")
        << z << QStringList{QStringLiteral("/a/x"), QStringLiteral("/b/x")}
        << QByteArray("Sending: x\n\rBytes Sent:      1   BPS:1\nSending: x\nsz: skipped: /b/x\n")
        << QStringList{QStringLiteral("/a/x")} << QStringList{QStringLiteral("/b/x")};
    QTest::newRow("YMODEM, and its batch's end")
        << int(FileProtocol::Ymodem) << two
        << QByteArray(
               "Sending: f.txt\n\rYmodem sectors/kbytes sent:   0/ 0k\rBytes Sent:   1024   BPS:511\n"
               "Sending: g.txt\n\rBytes Sent:    128   BPS:63\nSending: \n\rYmodem sectors/kbytes sent:   0/ "
               "0k\r\nTransfer complete\n")
        << two << QStringList{};
    QTest::newRow("XMODEM names no file")
        << int(FileProtocol::Xmodem) << QStringList{QStringLiteral("/up/f.bin")}
        << QByteArray(
               "Sending f.bin, 8 blocks: Give your local XMODEM receive command now.\r\n\rXmodem "
               "sectors/kbytes sent:   7/ 0k\rBytes Sent:   1024   BPS:1022\n")
        << QStringList{QStringLiteral("/up/f.bin")} << QStringList{};
  }
  void talliesAnUpload() {
    QFETCH(int, protocol);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, report);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, skipped);
    UploadTally tally(FileTransferJob{.protocol = FileProtocol(protocol),
                                      .direction = FileDirection::Upload,
                                      .folder = {},
                                      .files = files});
    ToolReport tool;
    for (const char c : report)
      for (const tool_report::Event& event : tool.feed(QByteArray(1, c))) tally.feed(event);
    QCOMPARE(tally.sent(), sent);
    QCOMPARE(tally.skipped(), skipped);
    QCOMPARE(tally.allSent(), sent == files);
  }

  // A file's count waits for as many bytes as it counts since the file
  // began to have left the line, whether it was read before the tool's bytes
  // or after.
  void holdsProgressUntilTheLineHasSentIt() {
    LineProgress progress;
    progress.handed(100);
    progress.fileStarted();
    progress.report({.name = QStringLiteral("a"), .bytes = 0, .total = 5000});
    progress.report({.name = QStringLiteral("a"), .bytes = 1000, .total = 5000});
    progress.handed(4000);
    progress.report({.name = QStringLiteral("a"), .bytes = 2000, .total = 5000});
    QVERIFY(!progress.caughtUp(4001));
    std::optional<ToolProgress> shown = progress.caughtUp(3500);
    QVERIFY(shown);
    QCOMPARE(shown->bytes, 0);
    shown = progress.caughtUp(3000);
    QVERIFY(shown);
    QCOMPARE(shown->bytes, 1000);
    QVERIFY(progress.behind());
    QVERIFY(!progress.caughtUp(2001));
    shown = progress.caughtUp(0);
    QVERIFY(shown);
    QCOMPARE(shown->bytes, 2000);
    QVERIFY(!progress.behind());
    QVERIFY(!progress.caughtUp(0));

    progress.fileStarted();
    progress.report({.name = QStringLiteral("b"), .bytes = 10, .total = 10});
    QVERIFY(!progress.caughtUp(0));
    progress.handed(12);
    QCOMPARE(progress.caughtUp(0)->name, QStringLiteral("b"));
  }

  void buildsTheToolsCommand_data() {
    QTest::addColumn<FileTransferJob>("job");
    QTest::addColumn<QString>("expected");
    const QStringList two{QStringLiteral("/up/a.bin"), QStringLiteral("-b")};
    QTest::newRow("ZMODEM down") << FileTransferJob{.protocol = FileProtocol::Zmodem,
                                                    .direction = FileDirection::Download,
                                                    .folder = QStringLiteral("/down"),
                                                    .files = {}}
                                 << "rz --binary -vv -E -R";
    QTest::newRow("YMODEM down") << FileTransferJob{.protocol = FileProtocol::Ymodem,
                                                    .direction = FileDirection::Download,
                                                    .folder = QStringLiteral("/down"),
                                                    .files = {}}
                                 << "rb --binary -vv -E -R";
    QTest::newRow("XMODEM down, the name given") << FileTransferJob{.protocol = FileProtocol::Xmodem,
                                                                    .direction = FileDirection::Download,
                                                                    .folder = QStringLiteral("/down"),
                                                                    .files = {QStringLiteral("-x.bin")}}
                                                 << "rx --binary -vv -E -R -- -x.bin";
    QTest::newRow("ZMODEM up, a name like an option is a name")
        << FileTransferJob{.protocol = FileProtocol::Zmodem,
                           .direction = FileDirection::Upload,
                           .folder = {},
                           .files = two}
        << "sz --binary -vv -w 9600 -- /up/a.bin -b";
    QTest::newRow("XMODEM up") << FileTransferJob{.protocol = FileProtocol::Xmodem,
                                                  .direction = FileDirection::Upload,
                                                  .folder = {},
                                                  .files = {QStringLiteral("/up/a.bin")}}
                               << "sx --binary -vv -- /up/a.bin";
  }
  void buildsTheToolsCommand() {
    QFETCH(FileTransferJob, job);
    QFETCH(QString, expected);
    const ToolCommand command = lrzszCommand(job, 960);  // a line at 9600 bit/s
    QCOMPARE((QStringList{command.program} + command.arguments).join(QLatin1Char(' ')), expected);
  }
};

QUORRIN_TEST(TestLrzsz);
#include "tst_lrzsz.moc"
