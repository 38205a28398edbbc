#include "common/every_cp932_byte.h"
#include "common/far_process_line.h"
#include "common/file_bytes.h"
#include "common/file_size_limit.h"
#include "common/find_control.h"
#include "common/mainx_fixture.h"
#include "common/pty_far_side.h"
#include "common/test_registry.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "netmodem/net_line.h"
#include "shell/elided_widgets.h"
#include "sim/bplus/test_library.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/lrzsz_run.h"
#include "terminal/partial_offer.h"
#include "terminal/serial_line.h"
#include "terminal/tool_input.h"
#include "transfer/file_transfer_dialog.h"
#include "transfer/file_transfer_text.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <limits>
#include <optional>

// The far end is lrzsz itself, on the other side of the line; the program
// runs its own lrzsz tools. Both keep real time.
using namespace Qt::StringLiterals;

namespace {

// The longest any single wait may last, in real milliseconds. The waits end as soon as their
// condition holds, so a larger value slows down failures only.
constexpr int kToolMs = 20000;

// Each row ends in a line break, so the texts searched for, such as "after 0", have to fit on one
// row.
QString screenText(const Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  QString text;
  for (int row = 0; row < screen.rows(); ++row) text += rowText(screen, row) + QLatin1Char('\n');
  return text;
}

// Four rounds of 256 give 1024 bytes, which is eight whole XMODEM blocks of 128. With another
// length the receiver would keep padding at the end and the byte comparison would fail.
QByteArray everyByteValue() {
  QByteArray bytes;
  for (int round = 0; round < 4; ++round)
    for (int value = 0; value < 256; ++value) bytes.append(char(value));
  return bytes;
}

// The fixed seed gives the same bytes on every call and every run. The array can start
// uninitialized because the loop writes every byte.
QByteArray noise(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator random(26);
  for (char& c : bytes) c = char(random.bounded(256));
  return bytes;
}

// Creates missing folders first, so a name such as "a/b" can be written. A folder that could not
// be made shows up as a failed open, and a short write also gives false.
bool put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The files both sides start with: every byte value, a code page 932 text, noise.
const QList<std::pair<QString, QByteArray>>& samples() {
  // Built once and shared. The order matters: tests take the entries by index as well as by name.
  static const QList<std::pair<QString, QByteArray>> files{
      {QStringLiteral("every-byte.bin"), everyByteValue()},
      {QStringLiteral("sjis.txt"), everyByteAndPair()},
      {QStringLiteral("big.bin"), noise(1 << 20)}};
  return files;
}

// A main window whose line leads to a program the test starts.
struct FarSide {
  // Members are built in this order and destroyed in reverse. The line factory uses far and chunk,
  // so both stand before f and outlive the window that holds the line.
  FarProcess far;
  QTemporaryDir host;  // the far end's files
  // Not owned: the factory gives the line away and keeps this pointer for setCarrier(). It stands
  // before f so that its null initializer cannot run after the factory has set it.
  FarProcessLine* line = nullptr;
  qsizetype chunk;
  MainxFixture f;
  QString down, up;

  // `clockSpeed`: how much faster than the far program's the program's own time passes.
  explicit FarSide(qsizetype chunkBytes = 1 << 30, double clockSpeed = 1.0)
      : chunk(chunkBytes),
        f(
            [this](Clock&, const QString&) {
              auto made = std::make_unique<FarProcessLine>(far, chunk);
              line = made.get();
              return made;
            },
            MainxFixture::WallClock{.speed = clockSpeed}),
        down(ProgramHome(f.dir.path()).downFolder()),
        up(ProgramHome(f.dir.path()).upFolder()) {
    QDir().mkpath(down);
    QDir().mkpath(up);
  }
  Comm& comm() { return f.w().comm(); }
  bool open() { return !comm().OpenPort() && comm().CarrierDetect(); }
  QString hostPath(const QString& name) const { return QDir(host.path()).filePath(name); }
  void runOnHost(const QString& program, const QStringList& arguments, const QString& in = {}) {
    far.start(in.isEmpty() ? host.path() : in, program, arguments);
  }
  // The host's shell: the text before, the tool, its exit status after.
  void shellOnHost(const QString& tool, const QStringList& arguments) {
    runOnHost(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("printf 'before\\r\\n'; %1 \"$@\"; printf 'after %s\\r\\n' $?").arg(tool),
                    QStringLiteral("sh")} +
            arguments);
  }
  bool hostDone() {
    return far.process.state() == QProcess::NotRunning || far.process.waitForFinished(kToolMs);
  }
  // Opens the menu's window and chooses in it.
  bool chooseByMenu(FileProtocol protocol, FileDirection direction) {
    f.w().findChild<QAction*>(QStringLiteral("M_xfer"))->trigger();
    auto* dialog = f.w().findChild<FileTransferDialog*>(QStringLiteral("XferDialog"));
    if (!dialog) return false;
    auto pick = [dialog](const char* name, int value) {
      auto* box = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
      box->setCurrentIndex(box->findData(value));
    };
    pick("xferProtocol", static_cast<int>(protocol));
    pick("xferDirection", static_cast<int>(direction));
    dialog->accept();
    return true;
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const ScriptedDialogs::Record& r : f.dialogs.records()) texts << r.text;
    return texts;
  }
};

// A host on a loopback port whose caller talks to a program the test starts
// there: the socket is the program's standard input and output.
class TcpToolHost : public QObject {
 public:
  TcpToolHost(QString directory, QString program, QStringList arguments)
      : directory_(std::move(directory)), program_(std::move(program)), arguments_(std::move(arguments)) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      caller_ = server_.nextPendingConnection();
      connect(caller_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = caller_->readAll();
        received_ += bytes.size();
        far_.toFar(bytes);
      });
      connect(&far_, &FarProcess::arrived, this, [this] { caller_->write(far_.take(1 << 30)); });
      connect(&far_.process, &QProcess::finished, caller_, &QTcpSocket::disconnectFromHost);
      far_.start(directory_, program_, arguments_);
    });
  }
  quint16 port() const { return server_.serverPort(); }
  // How many of the caller's bytes the host has taken from the network so far.
  qint64 received() const { return received_; }

 private:
  QString directory_, program_;
  QStringList arguments_;
  QTcpServer server_;
  QPointer<QTcpSocket> caller_;
  FarProcess far_;
  qint64 received_ = 0;
};

// A tmpfs of `bytes` over `path` while it lives, where mounting is allowed (root).
class SmallDisk {
 public:
  SmallDisk(const QString& path, qint64 bytes) : path_(QFile::encodeName(path)) {
    const QByteArray options = "size=" + QByteArray::number(bytes);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  QByteArray path_;
  bool mounted_ = false;
};

FileTransferOutcome outcomeOf(const QSignalSpy& ended, qsizetype at = 0) {
  return ended.at(at).first().value<FileTransferOutcome>();
}

// A child of this process running `program`; 0 when there is none.
qint64 childNamed(const char* program) {
  const QString self = QString::number(::getpid());
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (name == program && rest.size() > 1 && QString::fromLatin1(rest.at(1)) == self)
      return entry.toLongLong();
  }
  return 0;
}

// Looks for sz alone, taking it as the sign that the whole lrzsz package is there.
bool haveLrzsz() { return !QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty(); }

}  // namespace

class TestFileTransfer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test function and data row, so a machine without the tools shows skipped
  // tests and not failed ones.
  void init() {
    if (!haveLrzsz()) QSKIP("lrzsz is not installed (scripts/deps.sh test installs it)");
  }

  // The host's sz opens the session; the program's rz takes the line at once,
  // saves beside a file of the same name without touching it, and gives the
  // line back to the screen afterwards.
  void hostStartsAZmodemDownload() {
    FarSide t;
    QStringList names;
    for (const auto& [name, bytes] : samples()) {
      QVERIFY(put(t.hostPath(name), bytes));
      names << name;
    }
    // A file of the same name is already in DOWN. The receiver must leave it as it is and save the
    // new one with ".0" added.
    QVERIFY(put(QDir(t.down).filePath(QStringLiteral("every-byte.bin")), "mine"));
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    // The closing "--" ends sz's options, so whatever follows is taken as a file name.
    t.shellOnHost(QStringLiteral("sz --binary --"), names);

    // The text comes from the shell after sz has ended, so seeing it proves two things: sz
    // returned 0, and the line's bytes go to the screen again.
    QTRY_VERIFY2_WITH_TIMEOUT(screenText(t.comm()).contains(QStringLiteral("after 0")),
                              "the host's sz did not end well and hand the line back", kToolMs);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("every-byte.bin"))), QByteArray("mine"));
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("every-byte.bin.0"))), samples()[0].second);
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("sjis.txt"))), samples()[1].second);
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("big.bin"))), samples()[2].second);
    const QString screen = screenText(t.comm());
    QVERIFY2(screen.contains(QStringLiteral("before")), qPrintable(screen));
    // A ZMODEM header in hex form is mostly printable and has "B00" near its start, so it would be
    // readable on the screen if it slipped through.
    QVERIFY2(!screen.contains(QStringLiteral("B00")), "the protocol's bytes reached the screen");
    QVERIFY2(t.f.dialogs.records().isEmpty(), qPrintable(t.boxTexts().join(u'\n')));
    // The notice lists the files in alphabetical order, not in the order sent, and gives the first
    // one under the name it was really saved as.
    QCOMPARE(t.f.w().statusPanels().transferProgress()->fullText(),
             QStringLiteral("ZMODEM で big.bin、every-byte.bin.0、sjis.txt を %1 に保存しました")
                 .arg(QDir::toNativeSeparators(QFileInfo(t.down).absoluteFilePath())));
  }

  void menuTransfersByteForByte_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("farTool");
    QTest::addColumn<QStringList>("farArguments");
    QTest::addColumn<QStringList>("files");  // as sent; XMODEM's arrives under the name the receiver gives
    QTest::addColumn<QString>("arrivesAs");
    const QStringList two{QStringLiteral("every-byte.bin"), QStringLiteral("sjis.txt")};
    const QStringList one{QStringLiteral("every-byte.bin")};  // whole 128-byte blocks: XMODEM pads the last
    const auto up = static_cast<int>(FileDirection::Upload);
    const auto down = static_cast<int>(FileDirection::Download);
    const auto z = static_cast<int>(FileProtocol::Zmodem);
    const auto y = static_cast<int>(FileProtocol::Ymodem);
    const auto x = static_cast<int>(FileProtocol::Xmodem);
    QTest::newRow("ZMODEM up") << z << up << u"rz"_s << QStringList{u"--binary"_s} << two << QString();
    QTest::newRow("YMODEM up") << y << up << u"rb"_s << QStringList{u"--binary"_s} << two << QString();
    QTest::newRow("XMODEM up") << x << up << u"rx"_s << QStringList{u"--binary"_s, u"got.bin"_s} << one
                               << u"got.bin"_s;
    QTest::newRow("ZMODEM down") << z << down << u"sz"_s << QStringList{u"--binary"_s} + two << two
                                 << QString();
    QTest::newRow("YMODEM down") << y << down << u"sb"_s << QStringList{u"--binary"_s} + two << two
                                 << QString();
    QTest::newRow("XMODEM down") << x << down << u"sx"_s << QStringList{u"--binary"_s} + one << one
                                 << u"x.bin"_s;
  }
  void menuTransfersByteForByte() {
    QFETCH(int, protocol);
    QFETCH(int, direction);
    QFETCH(QString, farTool);
    QFETCH(QStringList, farArguments);
    QFETCH(QStringList, files);
    QFETCH(QString, arrivesAs);
    const bool upload = direction == static_cast<int>(FileDirection::Upload);
    FarSide t;
    QHash<QString, QByteArray> sent;
    for (const auto& [name, bytes] : samples()) sent.insert(name, bytes);
    QStringList chosen;
    for (const QString& name : files) {
      const QString path = upload ? QDir(t.up).filePath(name) : t.hostPath(name);
      QVERIFY(put(path, sent.value(name)));
      chosen << path;
    }
    if (upload) t.f.dialogs.chooseNextFiles(chosen);
    if (protocol == static_cast<int>(FileProtocol::Xmodem))
      t.f.dialogs.chooseNextFile(upload ? chosen.first() : QDir(t.down).filePath(arrivesAs));
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    // Who waits for whom: an XMODEM or YMODEM sender waits for the receiver's
    // first 'C'; a ZMODEM sender and receiver each call until the other answers.
    const bool hostWaits = !upload && protocol != static_cast<int>(FileProtocol::Zmodem);
    if (hostWaits) t.runOnHost(farTool, farArguments);
    QVERIFY(t.chooseByMenu(FileProtocol(protocol), FileDirection(direction)));
    QVERIFY(t.comm().FileTransferRunning());
    if (!hostWaits) t.runOnHost(farTool, farArguments);

    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's tool did not end", kToolMs);
    QVERIFY2(t.hostDone(), "the host's tool did not end");
    QCOMPARE(t.far.process.exitCode(), 0);
    const FileTransferOutcome outcome = ended.first().first().value<FileTransferOutcome>();
    QVERIFY2(outcome.ok(), qPrintable(fileTransferText(outcome)));
    const QString landed = upload ? t.host.path() : t.down;
    for (const QString& name : files)
      QCOMPARE(fileBytes(QDir(landed).filePath(arrivesAs.isEmpty() ? name : arrivesAs)), sent.value(name));
    if (!upload) QCOMPARE(outcome.saved.size(), files.size());
  }

  // The host's rz asks for files: the program offers its file box by itself,
  // and a box the user cancels cancels the host's rz, which gives the prompt back.
  void hostAsksForAZmodemUpload_data() {
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("hostSays");
    QTest::newRow("a file chosen") << true << u"after 0"_s;
    // A cancelled box must end the host's rz with status 1 and not leave it waiting.
    QTest::newRow("the box cancelled") << false << u"after 1"_s;
  }
  void hostAsksForAZmodemUpload() {
    QFETCH(bool, choose);
    QFETCH(QString, hostSays);
    FarSide t;
    const QString path = QDir(t.up).filePath(QStringLiteral("every-byte.bin"));
    QVERIFY(put(path, everyByteValue()));
    // nullopt stands for a cancelled box. The optional is spelled out because both branches of the
    // conditional need a common type.
    t.f.dialogs.chooseNextFiles(choose ? std::optional<QStringList>(QStringList{path}) : std::nullopt);
    QVERIFY(t.open());
    t.shellOnHost(QStringLiteral("rz --binary"), {});
    QTRY_VERIFY2_WITH_TIMEOUT(screenText(t.comm()).contains(hostSays),
                              qPrintable(QStringLiteral("the host did not say \"%1\"").arg(hostSays)),
                              kToolMs);
    QCOMPARE(QFileInfo::exists(t.hostPath(QStringLiteral("every-byte.bin"))), choose);
    if (choose) QCOMPARE(fileBytes(t.hostPath(QStringLiteral("every-byte.bin"))), everyByteValue());
    // Exactly one dialog, the file box: cancelling it must not bring an error box after it.
    QCOMPARE(t.f.dialogs.count(), 1);
  }

  // The host's rz declines a file it has already, and sz still ends well:
  // what went and what did not is read from sz's own report.
  void anUploadTheHostDeclinesIsNotCalledSent_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("said");  // in the status bar
    QTest::newRow("the host has the one file")
        << QStringList{u"every-byte.bin"_s} << u"ZMODEM: ファイルを送信していません"_s;
    QTest::newRow("the host has one of two")
        << QStringList{u"every-byte.bin"_s, u"sjis.txt"_s} << u"ZMODEM で sjis.txt だけを送信しました"_s;
  }
  void anUploadTheHostDeclinesIsNotCalledSent() {
    QFETCH(QStringList, files);
    QFETCH(QString, said);
    FarSide t;
    QHash<QString, QByteArray> sent;
    for (const auto& [name, bytes] : samples()) sent.insert(name, bytes);
    QStringList chosen;
    for (const QString& name : files) {
      chosen << QDir(t.up).filePath(name);
      QVERIFY(put(chosen.last(), sent.value(name)));
    }
    QVERIFY(put(t.hostPath(files.first()), "theirs"));
    t.f.dialogs.chooseNextFiles(chosen);
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    QVERIFY(t.chooseByMenu(FileProtocol::Zmodem, FileDirection::Upload));
    t.runOnHost(QStringLiteral("rz"), {QStringLiteral("--binary")});

    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's sz did not end", kToolMs);
    QVERIFY2(t.hostDone(), "the host's rz did not end");
    QCOMPARE(t.far.process.exitCode(), 0);
    const FileTransferOutcome outcome = outcomeOf(ended);
    QCOMPARE(int(outcome.end), int(TransferEnd::NotAllSent));
    QCOMPARE(outcome.skipped, QStringList{chosen.first()});
    QCOMPARE(outcome.sent, chosen.mid(1));
    QCOMPARE(fileBytes(t.hostPath(files.first())), QByteArray("theirs"));
    for (const QString& name : files.mid(1)) QCOMPARE(fileBytes(t.hostPath(name)), sent.value(name));
    QCOMPARE(t.f.w().statusPanels().transferProgress()->fullText(), said);
    QTRY_VERIFY_WITH_TIMEOUT(
        t.boxTexts().join(u'\n').contains(QStringLiteral("ホストが受け取らなかったファイル: every-byte.bin")),
        kToolMs);
  }

  // rz goes on receiving when it cannot write, then aborts and removes its
  // file: the program says why in its own words, naming the folder, and
  // keeps what had been written.
  void aDownloadThatCannotBeWrittenSaysWhy_data() {
    QTest::addColumn<bool>("smallDisk");  // a small tmpfs over DOWN; else a limit on the files rz may write
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("said");
    QTest::newRow("a file size limit") << false << int(TransferEnd::FileTooLarge)
                                       << u"受信したファイルが大きすぎて、%1 に書き込めませんでした。"_s;
    QTest::newRow("a full disk") << true << int(TransferEnd::DiskFull)
                                 << u"%1 のディスクがいっぱいで、受信したファイルを書き込めませんでした。"_s;
  }
  void aDownloadThatCannotBeWrittenSaysWhy() {
    QFETCH(bool, smallDisk);
    QFETCH(int, end);
    QFETCH(QString, said);
    constexpr qint64 kRoom = 64 * 1024;
    FarSide t;
    QVERIFY(put(t.hostPath(QStringLiteral("big.bin")), noise(1 << 20)));
    std::optional<SmallDisk> disk;
    if (smallDisk) {
      disk.emplace(t.down, kRoom);
      if (!disk->mounted()) QSKIP("a small disk is mounted only where root may mount a tmpfs");
    }
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    {
      std::optional<FileSizeLimit> limit;
      if (!smallDisk) limit.emplace(kRoom);
      t.runOnHost(QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
      QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", kToolMs);
    }
    QCOMPARE(int(outcomeOf(ended).end), end);
    const QString folder = QDir::toNativeSeparators(QFileInfo(t.down).absoluteFilePath());
    QTRY_VERIFY_WITH_TIMEOUT(!t.boxTexts().isEmpty(), kToolMs);
    const QString box = t.boxTexts().join(u'\n');
    QVERIFY2(box.contains(said.arg(folder)), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("free()")), qPrintable(box));
    QVERIFY2(!QFileInfo::exists(QDir(t.down).filePath(QStringLiteral("big.bin"))),
             "a half file has the whole name");
    const QFileInfo part(QDir(t.down).filePath(QStringLiteral("big.bin.part")));
    QVERIFY2(part.exists() && part.size() > 0 && part.size() <= kRoom, "what was written was not kept");
  }

  // Whatever name the host sends, nothing is written outside DOWN: the tool
  // refuses a way out of it, a folder that is not there is skipped, and a
  // control character in a name is replaced.
  void hostileNamesStayInDown_data() {
    QTest::addColumn<QString>("sent");        // what the host's sz is given, from its folder "sub"
    QTest::addColumn<QString>("notWritten");  // relative to DOWN
    QTest::addColumn<QString>("savedAs");     // empty when nothing is saved
    QTest::newRow("up and out") << u"../x"_s << u"../x"_s << QString();
    QTest::newRow("absolute") << u"ABS"_s << u"ABS.0"_s << QString();
    QTest::newRow("into a folder") << u"a/b"_s << u"a/b"_s << QString();
    QTest::newRow("control characters") << u"c\x01"
                                           "d\x1b"_s
                                        << u"c\x01"
                                           "d\x1b"_s
                                        << u"c_d_"_s;
  }
  void hostileNamesStayInDown() {
    QFETCH(QString, sent);
    QFETCH(QString, notWritten);
    QFETCH(QString, savedAs);
    FarSide t;
    const QString absolute = t.hostPath(QStringLiteral("abs-file"));
    if (sent == QStringLiteral("ABS")) {
      sent = absolute;
      notWritten = QDir(t.down).relativeFilePath(absolute + QStringLiteral(".0"));
    }
    const QString sub = t.hostPath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    QVERIFY(put(QDir(sub).filePath(sent), "hostile"));
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    t.runOnHost(QStringLiteral("sz"),
                {QStringLiteral("--binary"), QStringLiteral("-f"), QStringLiteral("--"), sent}, sub);
    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", kToolMs);
    QVERIFY(!QFileInfo::exists(QDir(t.down).filePath(notWritten)));
    const FileTransferOutcome outcome = ended.first().first().value<FileTransferOutcome>();
    QStringList inDown = QDir(t.down).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(inDown, savedAs.isEmpty() ? QStringList() : QStringList{savedAs});
    if (!savedAs.isEmpty()) {
      QVERIFY2(outcome.ok(), qPrintable(fileTransferText(outcome)));
      QCOMPARE(fileBytes(QDir(t.down).filePath(savedAs)), QByteArray("hostile"));
    }
    QCOMPARE(fileBytes(QDir(sub).filePath(sent)), QByteArray("hostile"));
  }

  // However a download ends halfway, no file has the name of a whole one.
  void aDownloadEndedHalfwayLeavesOnlyAPart_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");  // in the failure's box
    QTest::newRow("the user cancels") << u"cancel"_s << u"中止"_s;
    QTest::newRow("the host's tool is killed, the host hangs up") << u"far killed"_s << u"キャリア"_s;
    QTest::newRow("the carrier drops") << u"carrier"_s << u"キャリア"_s;
    QTest::newRow("the program quits") << u"quit"_s << QString();
    // The host's sz cancels as it ends, and rz removes what it had received.
    QTest::newRow("the host's tool is stopped, the call stays")
        << u"far stopped"_s << u"ホストが転送を中止しました"_s;
    // rz would wait minutes for a sender that says nothing; the program's own time runs fast here.
    QTest::newRow("the host's tool is killed, the call stays")
        << u"far killed, call stays"_s << u"ホストからの送信が 30 秒途絶えた"_s;
  }
  void aDownloadEndedHalfwayLeavesOnlyAPart() {
    QFETCH(QString, fault);
    QFETCH(QString, said);
    const bool waitsForTheHost = fault == QStringLiteral("far killed, call stays");
    FarSide t(1024, waitsForTheHost ? 20.0 : 1.0);
    QVERIFY(put(t.hostPath(QStringLiteral("big.bin")), noise(1 << 20)));
    QSignalSpy progress(&t.comm(), &Comm::transferProgress);
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    t.runOnHost(QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
    QTRY_VERIFY2_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() > 0,
                              "no progress came from the program's rz", kToolMs);

    // The progress area reads as the tool reports: "big.bin  18,432 / 1,048,576 バイト (1%)".
    QTRY_VERIFY_WITH_TIMEOUT(
        t.f.w().statusPanels().transferProgress()->fullText().contains(QStringLiteral("big.bin  ")) &&
            t.f.w().statusPanels().transferProgress()->fullText().contains(
                QStringLiteral(" / 1,048,576 バイト (")),
        kToolMs);
    if (fault == QStringLiteral("cancel")) {
      auto* cancel = t.f.w().findChild<QPushButton*>(QStringLiteral("xferCancel"));
      QVERIFY(!cancel->isHidden());
      cancel->click();
    } else if (fault == QStringLiteral("far killed")) {
      t.far.process.kill();
      QVERIFY(t.far.process.waitForFinished(kToolMs));
      t.line->setCarrier(false);
    } else if (fault == QStringLiteral("carrier")) {
      t.line->setCarrier(false);
    } else if (fault == QStringLiteral("far stopped")) {
      // What the host had sent and the line not yet delivered goes with it: the transfer stops halfway.
      t.far.take(std::numeric_limits<qsizetype>::max());
      t.far.process.terminate();
    } else if (waitsForTheHost) {
      t.far.process.kill();
      QVERIFY(t.far.process.waitForFinished(kToolMs));
      t.far.take(std::numeric_limits<qsizetype>::max());
    } else {
      t.f.window.reset();
    }
    if (t.f.window) {
      QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", kToolMs);
      QTRY_VERIFY2_WITH_TIMEOUT(
          t.boxTexts().join(u'\n').contains(said),
          qPrintable(QStringLiteral("no box said \"%1\": %2").arg(said, t.boxTexts().join(u'\n'))), kToolMs);
    }
    QVERIFY2(!QFileInfo::exists(QDir(t.down).filePath(QStringLiteral("big.bin"))),
             "a half file has the whole name");
    const QFileInfo part(QDir(t.down).filePath(QStringLiteral("big.bin.part")));
    QVERIFY2(part.exists(), "the received part was not kept");
    QVERIFY(part.size() < (1 << 20));
    if (fault == QStringLiteral("cancel")) {
      QVERIFY2(t.hostDone(), "the host's sz did not end at the cancel");
      QVERIFY(t.far.process.exitCode() != 0);
    }
  }

  // A download cut halfway, by the host's sz killed or the line dropping,
  // leaves its .part; when the host offers the same file again the program
  // goes on from it, and the file ends byte for byte, the status bar saying
  // from where. A whole file of that name already in DOWN stays as it was,
  // and the resumed one is named beside it as rz names it. When the host's
  // file of that name is another one now, it comes whole and the .part stays.
  // QUORRIN_RESUME_SOAK=<megabytes>x<rounds> makes it a soak (scripts/soak-resume.sh).
  void aCutDownloadGoesOnWhenOfferedAgain_data() {
    QTest::addColumn<QString>("cut");
    QTest::addColumn<bool>("nameTaken");  // DOWN has a whole file of the name already
    QTest::addColumn<bool>("sameFile");   // the host offers the file that was cut
    QTest::newRow("the host's sz killed") << u"far killed"_s << false << true;
    QTest::newRow("the line dropped") << u"carrier"_s << false << true;
    QTest::newRow("a whole file of the name is there") << u"far killed"_s << true << true;
    QTest::newRow("the host's file is another now") << u"carrier"_s << false << false;
  }
  void aCutDownloadGoesOnWhenOfferedAgain() {
    QFETCH(QString, cut);
    QFETCH(bool, nameTaken);
    QFETCH(bool, sameFile);
    const QStringList soak = qEnvironmentVariable("QUORRIN_RESUME_SOAK", u"1x1"_s).split(u'x');
    const qsizetype size = soak.value(0).toLongLong() << 20;
    const int rounds = std::max(1, soak.value(1).toInt());
    QVERIFY2(size > 0, "QUORRIN_RESUME_SOAK is <megabytes>x<rounds>");
    for (int round = 1; round <= rounds; ++round) {
      FarSide t(64 * 1024);
      if (!recordOffer(t.down, {.name = "probe"_ba, .size = 1, .mtime = 1}))
        QSKIP("DOWN's file system keeps no extended attributes: no partial file is resumed there");
      forgetOffer(t.down);
      const QString sent = t.hostPath(u"big.bin"_s);
      QVERIFY(put(sent, noise(size)));
      const QString down = QDir(t.down).filePath(u"big.bin"_s);
      if (nameTaken) QVERIFY(put(down, "mine"));
      const QString name = nameTaken ? u"big.bin.0"_s : u"big.bin"_s;
      // The line is cut once that much has crossed it, and nothing more of the far end's ever does.
      const qint64 cutAt = QRandomGenerator::global()->bounded(size / 4, size * 3 / 4);
      const QByteArray at =
          QStringLiteral("round %1, cut at %2 of %3 bytes").arg(round).arg(cutAt).arg(size).toUtf8();
      QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
      const QString part = QDir(t.down).filePath(name + u".part"_s);
      bool cutting = false;
      // Cut once rz has written a first kilobyte, however slowly it takes what the line brings.
      QObject::connect(t.line, &Line::readyRead, &t.comm(), [&] {
        if (cutting || t.line->delivered < cutAt || QFileInfo(part).size() < 1024) return;
        cutting = true;
        QTimer::singleShot(0, &t.comm(), [&] {
          const bool farFirst = cut == u"far killed"_s;
          if (!farFirst) t.line->setCarrier(false);
          t.far.process.kill();
          t.far.process.waitForFinished(kToolMs);
          t.far.take(std::numeric_limits<qsizetype>::max());
          if (farFirst) t.line->setCarrier(false);
        });
      });
      QVERIFY(t.open());
      t.runOnHost(u"sz"_s, {u"--binary"_s, u"big.bin"_s});
      QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), (at + ": the cut download did not end").constData(),
                                kToolMs);
      QVERIFY2(!outcomeOf(ended).ok(), at.constData());
      QVERIFY2(QFileInfo(part).size() >= 1024 && QFileInfo(part).size() < size, at.constData());
      const QByteArray partBytes = fileBytes(part);

      // The user runs sz again, for the same file or, here, one of the same name that is another now.
      if (!sameFile) QVERIFY(put(sent, noise(size / 2) + "another"));
      t.line->setCarrier(true);
      t.runOnHost(u"sz"_s, {u"--binary"_s, u"big.bin"_s});
      QTRY_VERIFY2_WITH_TIMEOUT(ended.size() == 2, (at + ": the second download did not end").constData(),
                                kToolMs);
      const FileTransferOutcome outcome = outcomeOf(ended, 1);
      QVERIFY2(outcome.ok(), (at + ": " + fileTransferText(outcome).toUtf8()).constData());
      const auto sha = [](const QString& path) {
        return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
      };
      QCOMPARE(sha(QDir(t.down).filePath(name)), sha(sent));
      if (nameTaken) QCOMPARE(fileBytes(down), QByteArray("mine"));
      if (!sameFile) {
        QVERIFY2(outcome.resumed.isEmpty(), at.constData());
        QCOMPARE(fileBytes(part), partBytes);
        continue;
      }
      const qint64 from = partBytes.size() / 1024 * 1024;
      QCOMPARE(outcome.resumed, (QList<ResumedFile>{{QDir(t.down).filePath(name), from}}));
      QVERIFY2(!QFileInfo::exists(part), (at + ": the .part of a file made whole stayed").constData());
      QCOMPARE(QDir(t.down).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
               nameTaken ? QStringList({u"big.bin"_s, u"big.bin.0"_s}) : QStringList({u"big.bin"_s}));
      QCOMPARE(t.f.w().statusPanels().transferProgress()->fullText(),
               QStringLiteral("ZMODEM で %1 を %2 に保存しました（前回の続き: %1 は %3 バイト目から）")
                   .arg(name, QDir::toNativeSeparators(QFileInfo(t.down).absoluteFilePath()),
                        QLocale(QLocale::Japanese).toString(from)));
      qInfo("%s: the download went on from byte %lld, SHA-256 %s", at.constData(), from,
            sha(sent).constData());
    }
  }

  // While the tool has the line, the window is busy as for B Plus: only the
  // hang-up and 中止 work, and nothing else reaches the tool's stream.
  void aRunningToolHoldsTheWindowBusy() {
    FarSide t(1024);
    QVERIFY(put(t.hostPath(QStringLiteral("big.bin")), noise(1 << 20)));
    QSignalSpy progress(&t.comm(), &Comm::transferProgress);
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    t.runOnHost(QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
    QTRY_VERIFY2_WITH_TIMEOUT(!progress.isEmpty(), "no progress came from the program's rz", kToolMs);
    auto enabled = [&](const char* name) {
      return t.f.w().findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };
    QVERIFY(!enabled("M_com"));
    QVERIFY(!enabled("M_etc"));
    QVERIFY(!enabled("Toolbar1_6"));
    QVERIFY(enabled("Toolbar1_3"));
    QVERIFY(!t.comm().SendText(u"ls\r"_s));
    t.comm().StartBPlusSend(QDir(t.up).filePath(u"any"_s));
    QCOMPARE(t.comm().TransferStatus(), Comm::TransferEnded);
    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", kToolMs);
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("big.bin"))).size(), 1 << 20);
    QVERIFY(enabled("M_com"));
  }

  // A host that sends faster than the program's rz writes to disk is held
  // back in the line: the program reads no further ahead than the tool takes,
  // whatever the host sends, and the file still arrives whole.
  void aDownloadReadsNoFasterThanTheToolTakes() {
    FarSide t(64 * 1024);
    const QByteArray file = noise(8 << 20);
    QVERIFY(put(t.hostPath(QStringLiteral("big.bin")), file));
    QSignalSpy progress(&t.comm(), &Comm::transferProgress);
    QSignalSpy ended(&t.comm(), &Comm::fileTransferEnded);
    QVERIFY(t.open());
    t.runOnHost(QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
    QTRY_VERIFY2_WITH_TIMEOUT(!progress.isEmpty(), "no progress came from the program's rz", kToolMs);
    const qint64 rz = childNamed("rz");
    QVERIFY2(rz > 0, "the program's rz was not found among its children");
    QVERIFY(::kill(pid_t(rz), SIGSTOP) == 0);
    // sz streams on, unanswered: wait for it to have written well past what a bound lets in.
    const qint64 takenWhenStopped = t.line->taken;
    QTRY_VERIFY2_WITH_TIMEOUT(t.far.produced > takenWhenStopped + (4 << 20),
                              "the host's sz did not go on sending", kToolMs);
    const qint64 readAhead = t.line->taken - takenWhenStopped;
    QVERIFY(::kill(pid_t(rz), SIGCONT) == 0);
    QVERIFY2(readAhead < 2 * (LrzszRun::kMostWaiting + ToolInput::kPipeBytes),
             qPrintable(QStringLiteral("%1 bytes read while rz took nothing").arg(readAhead)));
    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", 3 * kToolMs);
    QCOMPARE(fileBytes(QDir(t.down).filePath(QStringLiteral("big.bin"))), file);
  }

  // On a serial line the host's sz has sent much more than the program has
  // read when the user cancels: none of it reaches the screen or the log, or
  // is taken for the start of a transfer; the host's shell comes back. A
  // session that ends well hands what follows it to the screen at once.
  void aSerialLineCarriesNoTraceOfTheTool_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled halfway") << true;
    QTest::newRow("ended well") << false;
  }
  void aSerialLineCarriesNoTraceOfTheTool() {
    QFETCH(bool, cancel);
    PtyFarSide far;
    QVERIFY(far.isValid());
    QTemporaryDir host;
    MainxFixture f([&](Clock&, const QString&) { return std::make_unique<SerialLine>(far.slavePath()); },
                   MainxFixture::WallClock{});
    Comm& comm = f.w().comm();
    QVERIFY(comm.PortOpen());
    const QString down = ProgramHome(f.dir.path()).downFolder();
    QVERIFY(QDir().mkpath(down));
    QByteArray file = noise(2 << 20);
    // ENQ and ZMODEM's own start in the data, as a host's files may hold.
    for (qsizetype at = 0; at < file.size(); at += 4096)
      file.replace(at, 6,
                   QByteArray("\x05**\x18"
                              "B0"));
    QVERIFY(put(QDir(host.path()).filePath(u"big.bin"_s), file));
    QSignalSpy progress(&comm, &Comm::transferProgress);
    QSignalSpy ended(&comm, &Comm::fileTransferEnded);
    int transferEvents = 0;
    QObject::connect(&comm, &Comm::commEvent, &comm, [&] {
      if (comm.CommEvent() == Comm::TransferChanged) ++transferEvents;
    });
    far.start(host.path(), u"/bin/sh"_s,
              {u"-c"_s,
               u"printf 'CONNECT 57600\\r\\n'; sleep 1; printf 'before\\r\\n'; sz --binary big.bin; "
               "printf 'after %s\\r\\n$ ' $?; sleep 60"_s});
    QTRY_VERIFY2_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toLongLong() > 0,
                              "no progress came from the program's rz", kToolMs);
    if (cancel) findControl<QPushButton>(&f.w(), u"xferCancel"_s)->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!ended.isEmpty(), "the program's rz did not end", 4 * kToolMs);
    QTRY_VERIFY2_WITH_TIMEOUT(screenText(comm).contains(u"after "_s), qPrintable(screenText(comm)), kToolMs);
    QTest::qWait(1000);
    QStringList rows = screenText(comm).split(u'\n');
    rows.removeIf([](const QString& row) {
      const QString r = row.trimmed();
      return r.isEmpty() || r == u"CONNECT 57600"_s || r == u"before"_s || r.startsWith(u"after "_s) ||
             r == u"$"_s;
    });
    QVERIFY2(rows.isEmpty(), qPrintable(rows.join(u'\n')));
    QCOMPARE(transferEvents, 0);
    QCOMPARE(comm.TransferStatus(), Comm::TransferEnded);
    QVERIFY(!comm.FileTransferRunning());
    const QByteArray log = fileBytes(comm.CaptureFileName());
    QVERIFY2(log.contains("before") && log.contains("after ") && log.size() < 200, log.toHex().constData());
    if (!cancel) QCOMPARE(fileBytes(QDir(down).filePath(u"big.bin"_s)), file);
  }

  // The network modem paces what the tool sends, as it does for B Plus; the
  // host's ZMODEM starts the transfer either way, and its prompt comes back.
  void throughTheNetworkModem_data() {
    QTest::addColumn<bool>("upload");
    QTest::newRow("the host sends") << false;
    QTest::newRow("the host receives") << true;
  }
  void throughTheNetworkModem() {
    QFETCH(bool, upload);
    QTemporaryDir hostFiles;
    const QString name = QStringLiteral("sjis.txt");
    const QString tool = upload ? QStringLiteral("rz --binary") : QStringLiteral("sz --binary -- ") + name;
    // The shell prints the tool's status after it, so the test can tell a good end from a failed
    // one by the screen alone.
    TcpToolHost host(hostFiles.path(), QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("%1; printf 'after %s\\r\\n' $?").arg(tool)});
    MainxFixture f(
        [](Clock& clock, const QString& dir) {
          return std::make_unique<NetLine>(clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")));
        },
        MainxFixture::WallClock{});
    const QString down = ProgramHome(f.dir.path()).downFolder();
    const QString up = ProgramHome(f.dir.path()).upFolder();
    QVERIFY(QDir().mkpath(down) && QDir().mkpath(up));
    // The text holds all the bytes and pairs of code page 932, so a byte changed or swallowed on
    // the way through the modem shows in the comparison.
    QVERIFY(put(QDir(upload ? up : hostFiles.path()).filePath(name), everyByteAndPair()));
    // Queued in both cases, but used only when the host receives; a download asks for no file.
    f.dialogs.chooseNextFiles(QStringList{QDir(up).filePath(name)});
    Comm& comm = f.w().comm();
    // The carrier is not checked as in FarSide::open(), because nobody has been called yet. The
    // dial command below makes the connection.
    QVERIFY(!comm.OpenPort());
    comm.SendText(QStringLiteral("ATDT127.0.0.1:%1\r").arg(host.port()));
    QTRY_VERIFY2_WITH_TIMEOUT(screenText(comm).contains(QStringLiteral("after 0")),
                              "the host's tool did not end well", kToolMs);
    QCOMPARE(fileBytes(QDir(upload ? hostFiles.path() : down).filePath(name)), everyByteAndPair());
  }

  // The network modem sends at the port's speed what sz hands over at once.
  // The progress counts what has left the line; and sz keeps no more than
  // its window ahead of the host, for once it has handed its data over it
  // waits a minute for the host's answer, which a longer queue would outlast.
  void anUploadMovesAsTheNetworkModemSends() {
    constexpr qint64 kSlack = 4096;  // what the network holds, and sz's own buffer
    constexpr qint64 kWindow = 19200;
    QTemporaryDir hostFiles;
    TcpToolHost host(hostFiles.path(), QStringLiteral("rz"), {QStringLiteral("--binary")});
    NetLine* line = nullptr;
    MainxFixture f(
        [&line](Clock& clock, const QString& dir) {
          auto made = std::make_unique<NetLine>(clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")));
          line = made.get();
          return made;
        },
        MainxFixture::WallClock{});
    const QString up = ProgramHome(f.dir.path()).upFolder();
    QVERIFY(QDir().mkpath(up));
    const QString path = QDir(up).filePath(QStringLiteral("big.bin"));
    QVERIFY(put(path, noise(64 * 1024)));
    f.dialogs.chooseNextFiles(QStringList{path});
    Comm& comm = f.w().comm();
    QVERIFY(!comm.setLineSettings(QStringLiteral("19200,n,8,1")));
    QVERIFY(!comm.OpenPort());
    struct Shown {
      qint64 bytes;
      qint64 hostHad;
    };
    QList<Shown> shown;
    connect(&comm, &Comm::transferProgress, this, [&](const QString&, qint64 bytes, qint64) {
      shown << Shown{bytes, host.received()};
    });
    qint64 mostWaiting = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
            [&] { mostWaiting = std::max(mostWaiting, line->waitingToSend()); });
    watch.start(10);
    comm.SendText(QStringLiteral("ATDT127.0.0.1:%1\r").arg(host.port()));

    // Long enough for sz, ahead of the line, to have counted far beyond what has gone.
    QTRY_VERIFY2_WITH_TIMEOUT(host.received() >= 12 * 1024, "the upload did not reach the host", kToolMs);
    QVERIFY2(!shown.isEmpty() && shown.last().bytes > 0, "the progress did not move");
    comm.CancelFileTransfer();
    QTRY_VERIFY_WITH_TIMEOUT(!comm.FileTransferRunning(), kToolMs);
    for (const Shown& s : std::as_const(shown))
      QVERIFY2(s.bytes <= s.hostHad + kSlack,
               qPrintable(QStringLiteral("%1 bytes shown when the host had %2").arg(s.bytes).arg(s.hostHad)));
    QVERIFY2(mostWaiting <= 2 * kWindow,
             qPrintable(QStringLiteral("%1 bytes waited for the line").arg(mostWaiting)));
  }

  // The simulated service's own ZMODEM commands, for the demo: its sz sends
  // the B Plus test files, its rz takes what the user picks.
  void simulatedServiceSendsAndTakesByZmodem() {
    MainxFixture f([](Clock& clock, const QString&) { return std::make_unique<SimLine>(clock); },
                   MainxFixture::WallClock{});
    const QString down = ProgramHome(f.dir.path()).downFolder();
    const QString up = ProgramHome(f.dir.path()).upFolder();
    QVERIFY(QDir().mkpath(down) && QDir().mkpath(up));
    QSignalSpy ended(&f.w().comm(), &Comm::fileTransferEnded);
    f.w().settings().AccessPoint = QStringLiteral("FENICS-LOAD3");
    f.w().dialCommand();
    QTRY_COMPARE_WITH_TIMEOUT(f.w().flags().OnlineFlag, QStringLiteral("YES"), kToolMs);

    f.w().comm().SendText(QStringLiteral("DOW ALL PROT:ZMO\r"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kToolMs);
    QVERIFY2(ended.first().first().value<FileTransferOutcome>().ok(),
             qPrintable(fileTransferText(ended.first().first().value<FileTransferOutcome>())));
    QCOMPARE(QDir(down).entryList(QDir::Files).size(), int(testLibrary().size()));
    for (const LibraryFile& file : testLibrary())
      QCOMPARE(fileBytes(QDir(down).filePath(QString::fromLatin1(file.name))), file.data);

    // A command typed before the host's sz has ended would be its input, not the service's.
    QTRY_VERIFY_WITH_TIMEOUT(screenText(f.w().comm()).count(QStringLiteral("番号またはコマンド＞")) >= 2,
                             kToolMs);
    const QString path = QDir(up).filePath(QStringLiteral("every-byte.bin"));
    QVERIFY(put(path, everyByteValue()));
    f.dialogs.chooseNextFiles(QStringList{path});
    f.w().comm().SendText(QStringLiteral("UPL PROT:ZMO\r"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kToolMs);
    QVERIFY2(ended.last().first().value<FileTransferOutcome>().ok(),
             qPrintable(fileTransferText(ended.last().first().value<FileTransferOutcome>())));
    QTRY_VERIFY_WITH_TIMEOUT(screenText(f.w().comm()).count(QStringLiteral("番号またはコマンド＞")) >= 3,
                             kToolMs);
  }

  // Without lrzsz the menu says how to get it, and a host's ZMODEM start
  // leaves its text on the screen, said once.
  void withoutLrzszTheUserIsToldHowToInstallIt() {
    FarSide t;
    QVERIFY(t.open());
    // PATH belongs to the whole process, so the old value is kept to be put back.
    const QByteArray path = qgetenv("PATH");
    // The folder is empty, so no tool is found. The far shell still starts because it is called by
    // its full path.
    qputenv("PATH", t.host.path().toLocal8Bit());
    t.f.w().findChild<QAction*>(QStringLiteral("M_xfer"))->trigger();
    // Sends the start of a ZMODEM session twice and then "shown". The octal \030 is the control
    // character that comes before the header.
    t.runOnHost(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf 'rz\\r**\\030B00000000000000\\r\\n'; printf "
                                                      "'rz\\r**\\030B00000000000000\\r\\nshown\\r\\n'")});
    QTRY_VERIFY_WITH_TIMEOUT(screenText(t.comm()).contains(QStringLiteral("shown")), kToolMs);
    // Two boxes in all: one for the menu and one for the host's two starts together.
    QTRY_COMPARE_WITH_TIMEOUT(t.f.dialogs.count(), 2, kToolMs);
    // Put back before the remaining checks, since a failed check leaves the function at once.
    qputenv("PATH", path);
    for (const QString& text : t.boxTexts())
      QVERIFY2(text.contains(QStringLiteral("sudo apt install lrzsz")), qPrintable(text));
    QVERIFY(!t.comm().FileTransferRunning());
  }
};

// As the class with Q_OBJECT is declared here and not in a header, its moc output has to be
// included below it.
QUORRIN_TEST(TestFileTransfer);
#include "tst_file_transfer.moc"
