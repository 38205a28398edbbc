#include "common/test_registry.h"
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
        << QList<QByteArray>{"ab*", "*", kZdle, "B", "0", "0"} << "ZRQINIT at -5";
    QTest::newRow("split after the marker")
        << QList<QByteArray>{"x**" + kZdle + "B0", "1rest"} << "ZRINIT at -5";
    QTest::newRow("another frame type") << QList<QByteArray>{"**" + kZdle + "B02"} << "none";
    QTest::newRow("a second star before the marker")
        << QList<QByteArray>{"***" + kZdle + "B00"} << "ZRQINIT at 1";
    QTest::newRow("text with stars") << QList<QByteArray>{"** note **\r\n", "B00"} << "none";
    QTest::newRow("header without ZDLE") << QList<QByteArray>{"**B00"} << "none";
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
        << "sz --binary -vv -- /up/a.bin -b";
    QTest::newRow("XMODEM up") << FileTransferJob{.protocol = FileProtocol::Xmodem,
                                                  .direction = FileDirection::Upload,
                                                  .folder = {},
                                                  .files = {QStringLiteral("/up/a.bin")}}
                               << "sx --binary -vv -- /up/a.bin";
  }
  void buildsTheToolsCommand() {
    QFETCH(FileTransferJob, job);
    QFETCH(QString, expected);
    const ToolCommand command = lrzszCommand(job);
    QCOMPARE((QStringList{command.program} + command.arguments).join(QLatin1Char(' ')), expected);
  }
};

QUORRIN_TEST(TestLrzsz);
#include "tst_lrzsz.moc"
