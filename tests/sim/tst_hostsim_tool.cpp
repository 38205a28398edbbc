/*
 * Drives the built quorrin-hostsim program from outside, as a user of its pseudo-terminal or TCP
 * port would, and tests the class that stores uploads directly. HostSim starts the process and
 * takes the device or address from its first output line; a Client, a PtyUser or a Comm over
 * SerialLine then connects to that. PtyUser splits what arrives between a text screen and a B Plus
 * engine, which it makes at the host's ENQ and drops when the transfer ends. The waits have
 * real-time limits, because the tool is a separate process on its own clock.
 */
#include "common/test_registry.h"
#include "core/bplus/responder.h"
#include "core/clock.h"
#include "core/cp932.h"
#include "sim/bplus/memory_folder.h"
#include "sim/bplus/test_library.h"
#include "sim/service_texts.h"
#include "sim/tool/upload_folder.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using service_text::cp932;

namespace {

// The path is relative to the test's own executable: the tool is expected one directory above it,
// whatever the working directory is.
QString toolPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim"); }

// quorrin-hostsim running for one test; its first line of output is the
// device or the address it serves.
struct HostSim {
  QProcess process;
  QString firstLine;

  // Succeeds only once the tool has printed a non-empty line, so a caller may connect to firstLine
  // straight away. A tool that exits or stays quiet leaves the line empty, and that counts as a
  // failure too.
  bool start(const QStringList& arguments) {
    process.start(toolPath(), arguments);
    if (!process.waitForStarted(5000)) return false;
    const QDeadlineTimer deadline(60000);
    while (!process.canReadLine() && !deadline.hasExpired()) process.waitForReadyRead(50);
    // trimmed() takes off the newline, which would otherwise become part of the device name or the
    // port.
    firstLine = QString::fromUtf8(process.readLine()).trimmed();
    return !firstLine.isEmpty();
  }
  ~HostSim() {
    // The tool serves until it is stopped, so it is killed on every way out of a test, failed
    // checks included. The wait lets QProcess see the exit before it is destroyed.
    process.kill();
    process.waitForFinished(5000);
  }
};

// A TCP client of the tool.
struct Client {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);

  explicit Client(const QString& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<quint16>(address.section(u':', 1).toUInt()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      // Marks the failed connection for the test to check and keeps the destructor from closing
      // the descriptor a second time.
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  // A failing QVERIFY returns from this helper only. The failure is recorded, but the calling test
  // goes on to its next line.
  void send(const QByteArray& bytes) {
    QVERIFY(::write(fd, bytes.constData(), bytes.size()) == bytes.size());
  }
  // Reads until the text has come, the other end has closed or five seconds have passed.
  QByteArray readUntil(const QByteArray& text, bool* closed = nullptr) {
    QByteArray got;
    const QDeadlineTimer deadline(60000);
    while (!got.contains(text) && !deadline.hasExpired()) {
      pollfd ready{fd, POLLIN, 0};
      // The short poll brings the loop back to its deadline check about every 20 ms while nothing
      // arrives.
      if (::poll(&ready, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // Zero is the other end's orderly close; a read error is reported as closed as well. The
      // flag is only ever set to true, so the caller must start it at false.
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buffer, n);
    }
    return got;
  }
};

// Another program on the tool's pseudo-terminal, speaking to it through
// termios and plain reads and writes, with the terminal's B Plus engine for
// transfers, on the wall clock as the tool is.
struct PtyUser {
  int fd = -1;
  SystemClock clock;
  // Grows for the whole life of the object. A failed check can therefore print its tail, and
  // runUntil has to remember where its own part begins.
  QByteArray screen;  // what arrived outside transfers
  MemoryFolder folder;
  bplus::ResponderOptions options;
  // Present only while a transfer runs; its presence decides where take sends the bytes. It is
  // declared after folder and options, which it is built from, and so is destroyed before them.
  std::unique_ptr<bplus::Responder> engine;
  // One entry for each transfer that ended, in order: true for Finished, false for Failed.
  std::vector<bool> ends;

  explicit PtyUser(const QString& device) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal. O_NONBLOCK makes
    // reads and writes return at once, so that the loops below can keep their deadlines and the
    // engine's timers.
    fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) setSpeed(B115200);
  }
  ~PtyUser() {
    if (fd >= 0) ::close(fd);
  }
  // B0 is how a program drops DTR on a terminal device.
  bool setSpeed(speed_t speed) {
    termios settings{};
    // The current settings are read first and then changed. Raw mode matters for transfers: with
    // echo, line editing or CR translation left on, the terminal driver would alter binary bytes.
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    ::cfsetospeed(&settings, speed);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
  }
  // A full terminal buffer may take only part of the bytes. The part written is removed and the
  // rest waits for room, so a packet goes out whole and in order. After the deadline the remainder
  // is dropped without a report, and the test notices by the missing answer.
  void send(QByteArray bytes) {
    const QDeadlineTimer deadline(60000);
    while (!bytes.isEmpty() && !deadline.hasExpired()) {
      const ssize_t n = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
      if (n > 0) {
        bytes.remove(0, n);
      } else {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 20);
      }
    }
  }
  // Carries out what the engine asked for, in the order it asked. The folder sees each action
  // first, so its state is up to date before any bytes of that action go out.
  void apply(const bplus::Actions& actions) {
    for (const bplus::Action& a : actions) {
      folder.apply(a);
      if (const auto* bytes = std::get_if<bplus::SendBytes>(&a)) send(bytes->bytes);
      if (std::holds_alternative<bplus::Finished>(a)) ends.push_back(true);
      if (std::holds_alternative<bplus::Failed>(a)) ends.push_back(false);
    }
    // Released only after the loop, when the last batch has been handled in full. With the engine
    // gone, take treats bytes as text again and the next ENQ begins a new transfer.
    if (engine && !engine->running()) engine.reset();
  }
  // Reads until `text` has arrived outside transfers since the call; the
  // host's ENQ starts the engine at once.
  bool runUntil(const QByteArray& text, int realLimitMs = 60000) {
    // Only text added after this point counts, so waiting for "> " twice needs two prompts. Bytes
    // that came in the same read as an earlier match already lie before it and are not found
    // again.
    const qsizetype from = screen.size();
    const QDeadlineTimer deadline(realLimitMs);
    while (screen.indexOf(text, from) < 0 && !deadline.hasExpired()) {
      int waitMs = 20;
      if (engine && engine->nextDeadline()) {
        // Sleeps no longer than the engine can afford: a deadline 7 ms away gives 7, one already
        // past gives 0, and one 500 ms away gives 20.
        waitMs = static_cast<int>(std::clamp<qint64>(*engine->nextDeadline() - clock.elapsedMs(), 0, 20));
      }
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, waitMs) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) take(QByteArray(buffer, n));
      }
      // Checked after the read, so an answer that has just arrived reaches the engine before its
      // timeout fires. The engine is tested again because the read may have ended the transfer and
      // released it.
      if (engine && engine->nextDeadline() && *engine->nextDeadline() <= clock.elapsedMs()) {
        apply(engine->tick(clock.elapsedMs()));
      }
    }
    return screen.indexOf(text, from) >= 0;
  }
  // With an engine running, all bytes are the protocol's and none reach the screen. Otherwise the
  // text before an ENQ goes to the screen and the ENQ makes the engine: "OK", ENQ, "x" puts "OK"
  // on the screen and feeds "x" to the engine.
  void take(QByteArray bytes) {
    if (engine) return apply(engine->feed(bytes, clock.elapsedMs()));
    const qsizetype enq = bytes.indexOf('\x05');
    screen += bytes.left(enq < 0 ? bytes.size() : enq);
    if (enq < 0) return;
    engine = std::make_unique<bplus::Responder>(folder, options, clock.elapsedMs());
    apply(engine->start());
    // Bytes that came in one read with the ENQ belong to the transfer and would be lost if not
    // passed on. They follow start(), whose actions may already have ended the engine, hence the
    // second test.
    if (engine && enq + 1 < bytes.size()) apply(engine->feed(bytes.mid(enq + 1), clock.elapsedMs()));
  }
};

// What the component receives from the line, gathered until a text has come.
bool waitFor(Comm& comm, QString& got, const QString& text) {
  const QDeadlineTimer deadline(60000);
  while (!got.contains(text) && !deadline.hasExpired()) {
    // qWait runs the Qt event loop while it waits, which the component needs to get its
    // notifications; a plain sleep would hold them back.
    QTest::qWait(5);
    // Text is added to what the caller already holds, so anything left from an earlier step can
    // satisfy a later wait. Clear it first where that matters.
    got += comm.TakeReceived();
  }
  return got.contains(text);
}

}  // namespace

class TestHostSimTool : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void modemOnAPseudoTerminal();
  void tcpStartsAtTheAccessNetwork();
  void tcpWithTheModem();
  void helpListsEveryOption();
  void bplusOverThePseudoTerminal();
  void dtrDropOnThePseudoTerminalHangsUp();
  void uploadNamesStayInTheFolder_data();
  void uploadNamesStayInTheFolder();
  void uploadThatCannotBeWrittenIsReported();
};

// When initTestCase fails, Qt Test skips the other tests, so a missing tool shows as one clear
// message and not as a series of timeouts.
void TestHostSimTool::initTestCase() {
  QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath() + QStringLiteral(" is not built")));
}

// The real serial backend against the tool: a line without modem lines,
// whose carrier follows the result words and whose hang-up is the escape.
void TestHostSimTool::modemOnAPseudoTerminal() {
  HostSim sim;
  QVERIFY(sim.start({QStringLiteral("--pty")}));
  QVERIFY2(sim.firstLine.startsWith(QStringLiteral("/dev/")), qPrintable(sim.firstLine));
  SystemClock clock;
  const QString device = sim.firstLine;
  // The factory ignores its port number and opens the tool's device each time.
  Comm comm([device](int) { return std::make_unique<SerialLine>(device); }, clock);
  QVERIFY(!comm.OpenPort());
  QString got;

  comm.SendText(QStringLiteral("ATE1V1\r"));
  // The first CR is the echo of the typed one; the result word follows in its own CR LF pairs.
  QVERIFY2(waitFor(comm, got, QStringLiteral("ATE1V1\r\r\nOK\r\n")), qPrintable(got));
  comm.SendText(QStringLiteral("ATTD03-5471-0003\r"));
  QVERIFY2(waitFor(comm, got, QStringLiteral("CONNECT 9600\r\n")), qPrintable(got));  // the device's speed
  QVERIFY(comm.CarrierDetect());
  QVERIFY2(waitFor(comm, got, QStringLiteral("FENICS-ROAD3\r\n*")), qPrintable(got));

  // Drops the dialling text, so that the next match can only come from the hang-up.
  got.clear();
  comm.setDtrLine(false);
  // The first OK answers the escape, which leaves the call on hold; then come the echo of ATH0 and
  // its own OK. The component sends all this by itself, as there is no DTR line to lower.
  QVERIFY2(waitFor(comm, got, QStringLiteral("\r\nOK\r\nATH0\r\r\nOK\r\n")), qPrintable(got));
  QVERIFY(!comm.CarrierDetect());
  comm.setDtrLine(true);
  comm.SendText(QStringLiteral("ATO\r"));  // no call left to go back to
  QVERIFY2(waitFor(comm, got, QStringLiteral("ATO\r\r\nERROR\r\n")), qPrintable(got));
}

void TestHostSimTool::tcpStartsAtTheAccessNetwork() {
  HostSim sim;
  // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide. The
  // real number comes back in the first line.
  QVERIFY(sim.start(
      {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--access"), QStringLiteral("2")}));
  QVERIFY2(sim.firstLine.startsWith(QStringLiteral("127.0.0.1:")), qPrintable(sim.firstLine));
  // The second round shows that the tool takes a new connection, and starts it afresh at the
  // access network, after the first was dropped.
  for (int session = 0; session < 2; ++session) {
    Client client(sim.firstLine);
    QVERIFY(client.fd >= 0);
    client.send("@P\r");
    QVERIFY(client.readUntil("FENICS-ROAD2\r\n*").endsWith("*"));
    client.send("C NIF\r");
    QVERIFY(client.readUntil("> ").contains("COM\r\n"));
    // The tool takes commands on its standard input; this one ends the call from the host's side.
    sim.process.write("drop\n");
    QVERIFY(sim.process.waitForBytesWritten(5000));
    bool closed = false;
    // Waiting for text that never comes makes the read go on to the close and return everything
    // sent before it.
    const QByteArray rest = client.readUntil("never sent", &closed);
    QVERIFY(closed);
    // NO CARRIER is a modem's result word, and this tool runs without --modem.
    QVERIFY(!rest.contains("NO CARRIER"));
  }
}

void TestHostSimTool::tcpWithTheModem() {
  HostSim sim;
  QVERIFY(sim.start({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--modem")}));
  Client client(sim.firstLine);
  QVERIFY(client.fd >= 0);
  client.send("ATE1V1\r");
  // Compared whole, not searched: with --modem the connection must begin in command mode, with no
  // network text ahead of the echo.
  QCOMPARE(client.readUntil("OK\r\n"), QByteArray("ATE1V1\r\r\nOK\r\n"));
  client.send("ATDT9991234\r");
  QVERIFY(client.readUntil("BUSY\r\n").endsWith("\r\nBUSY\r\n"));
}

void TestHostSimTool::helpListsEveryOption() {
  QProcess help;
  help.start(toolPath(), {QStringLiteral("--help")});
  QVERIFY(help.waitForFinished(5000));
  QCOMPARE(help.exitCode(), 0);
  const QByteArray text = help.readAllStandardOutput();
  for (const char* option : {"--pty", "--tcp", "--modem", "--access", "--time-scale", "--modem-off",
                             "--silent-host", "--flood", "--drop-after", "--upload-dir", "--help"}) {
    QVERIFY2(text.contains(option), option);
  }

  QProcess wrong;
  // An access number the tool does not accept must end it with code 2 before it begins to serve;
  // otherwise waitForFinished would time out.
  wrong.start(toolPath(), {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--access"),
                           QStringLiteral("6")});
  QVERIFY(wrong.waitForFinished(5000));
  QCOMPARE(wrong.exitCode(), 2);
}

// Another program downloads the library and uploads a file through the
// pseudo-terminal, every byte value crossing it both ways.
void TestHostSimTool::bplusOverThePseudoTerminal() {
  // Declared before the tool, so it is destroyed after it: the process is gone by the time its
  // upload folder is removed.
  QTemporaryDir uploads;
  QVERIFY(uploads.isValid());
  HostSim sim;
  // The tool's rings, prompts, line pace and B Plus waits run twice as fast; the terminal's side
  // keeps the wall clock, so it is the more patient one.
  QVERIFY(sim.start({QStringLiteral("--pty"), QStringLiteral("--time-scale"), QStringLiteral("2"),
                     QStringLiteral("--upload-dir"), uploads.path()}));
  PtyUser user(sim.firstLine);
  QVERIFY(user.fd >= 0);
  user.send("ATDT03-5471-0003\r");
  QVERIFY(user.runUntil("FENICS-ROAD3\r\n*"));
  user.send("C NIF\r");
  QVERIFY(user.runUntil("> "));
  user.send("SVC\r");
  QVERIFY(user.runUntil("> "));
  user.send("ABC01234\r");
  QVERIFY(user.runUntil("> "));
  user.send("PASS\r");
  // The main prompt ends in a full-width character, so it is searched for in the code page 932
  // bytes that cross the line.
  QVERIFY(user.runUntil(cp932("＞")));

  user.send("DOW ALL PROT:BPL\r");
  // The match runs on to the main prompt, so the host is ready for the next command when the wait
  // ends. On failure the last 200 bytes of the screen are shown.
  QVERIFY2(user.runUntil(cp932("転送を終了しました。\r\n\r\n番号またはコマンド＞"), 120000),
           user.screen.right(200).constData());
  // One success for each library file, in a vector compared whole: a failed, missing or extra
  // transfer breaks it.
  QCOMPARE(user.ends, std::vector<bool>(testLibrary().size(), true));
  for (const LibraryFile& file : testLibrary()) {
    const QString name = QString::fromLatin1(file.name);
    QVERIFY2(user.folder.downloads.count(name), qPrintable(name));
    QCOMPARE(user.folder.downloads.at(name), file.data);
  }

  const QString path = QStringLiteral("/home/user/up/DATA.BIN");
  QByteArray data = pseudoRandomBytes(20000, 9);
  // The 20000 generated bytes are followed by 0 to 255, 20256 in all, so that each byte value,
  // control characters included, is certain to occur.
  for (int b = 0; b < 256; ++b) data.append(static_cast<char>(b));
  // Set before the command goes out, since take hands the options to the engine it makes at the
  // host's ENQ. The same path is the key of the content in uploadable.
  user.options.chosenUpload = path;
  user.folder.uploadable[path] = data;
  user.send("UPL PROT:BPL\r");
  QVERIFY(user.runUntil(cp932("送信するファイル名 > ")));
  user.send(encodeCp932(path) + '\r');
  QVERIFY(user.runUntil(cp932("転送を終了しました。"), 120000));
  // The downloads' entries are still in the list, so the upload adds exactly one.
  QCOMPARE(user.ends.size(), testLibrary().size() + 1);
  QVERIFY(user.ends.back());
  // The terminal gave a full path; the tool keeps only its last part, inside its own folder.
  QFile kept(uploads.filePath(QStringLiteral("DATA.BIN")));
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), data);
}

// A program hangs up a terminal device by setting its speed to 0; the modem
// behind the pseudo-terminal takes that as DTR off.
void TestHostSimTool::dtrDropOnThePseudoTerminalHangsUp() {
  HostSim sim;
  QVERIFY(sim.start({QStringLiteral("--pty"), QStringLiteral("--time-scale"), QStringLiteral("4")}));
  PtyUser user(sim.firstLine);
  QVERIFY(user.fd >= 0);
  user.send("ATDT03-5471-0003\r");
  // PtyUser set the device to 115200 when it opened it, and the modem reports that speed.
  QVERIFY(user.runUntil("CONNECT 115200\r\n"));
  QVERIFY(user.setSpeed(B0));
  QVERIFY2(user.runUntil("\r\nNO CARRIER\r\n"), user.screen.constData());
  // A real speed raises DTR again. It differs from the first one, so CONNECT 9600 also proves that
  // the modem reads the speed anew for each call.
  QVERIFY(user.setSpeed(B9600));
  user.send("ATDT03-5471-0004\r");  // a new call: the modem is back in command mode
  QVERIFY(user.runUntil("CONNECT 9600\r\n"));
}

// Rows: the name the terminal gives, and the file made in the folder (empty: refused).
void TestHostSimTool::uploadNamesStayInTheFolder_data() {
  QTest::addColumn<QByteArray>("offered");
  QTest::addColumn<QString>("kept");
  QTest::newRow("plain") << QByteArray("DATA.BIN") << QStringLiteral("DATA.BIN");
  QTest::newRow("dos path") << QByteArray("C:\\UP\\DATA.BIN") << QStringLiteral("DATA.BIN");
  // Only the part after the last separator is kept, so a path that climbs or starts at the root
  // still lands in the folder.
  QTest::newRow("climbing out") << QByteArray("../../etc/passwd") << QStringLiteral("passwd");
  QTest::newRow("absolute") << QByteArray("/etc/passwd") << QStringLiteral("passwd");
  // 表 is 0x95 0x5C: its second byte is no separator.
  QTest::newRow("code page 932") << cp932("表.TXT") << QStringLiteral("表.TXT");
  // From here on no usable file name is left, or the name must not be written to, and the upload
  // is refused.
  QTest::newRow("parent") << QByteArray("..") << QString();
  QTest::newRow("trailing slash") << QByteArray("/tmp/") << QString();
  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("control byte") << QByteArray("A\nB") << QString();
  QTest::newRow("symbolic link") << QByteArray("LINK") << QString();
}

void TestHostSimTool::uploadNamesStayInTheFolder() {
  QFETCH(QByteArray, offered);
  QFETCH(QString, kept);
  QTemporaryDir root;
  QVERIFY(root.isValid());
  QVERIFY(QDir(root.path()).mkdir(QStringLiteral("up")));
  const QString dir = root.filePath(QStringLiteral("up"));
  const QString outside = root.filePath(QStringLiteral("outside"));
  // The link's target does not exist. Writing through the link would create it, which the check on
  // `outside` below would catch.
  QVERIFY(QFile::link(outside, dir + QStringLiteral("/LINK")));

  QString error;
  const std::optional<QString> path = UploadFolder(dir).keep(offered, "content", &error);
  // QDir::System is needed to list links whose target is missing and other special files, so
  // nothing unexpected in the folder escapes the comparison.
  QStringList made = QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  made.removeOne(QStringLiteral("LINK"));
  QVERIFY(!QFileInfo::exists(outside));
  if (kept.isEmpty()) {
    QVERIFY(!path);
    QVERIFY(!error.isEmpty());
    QVERIFY2(made.isEmpty(), qPrintable(made.join(u' ')));
    return;
  }
  // value_or turns an unexpected refusal into a plain mismatch; without it, an empty optional
  // would be dereferenced.
  QCOMPARE(path.value_or(QString()), QDir(dir).filePath(kept));
  QCOMPARE(made, QStringList{kept});
  QFile file(*path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("content"));
}

void TestHostSimTool::uploadThatCannotBeWrittenIsReported() {
  QTemporaryDir root;
  QVERIFY(root.isValid());
  QString error;
  // keep does not create the missing folder; it fails, and the message names the file for the
  // user.
  QVERIFY(!UploadFolder(root.filePath(QStringLiteral("missing"))).keep("DATA.BIN", "content", &error));
  QVERIFY2(error.contains(QStringLiteral("DATA.BIN")), qPrintable(error));
}

QUORRIN_TEST(TestHostSimTool);
#include "tst_hostsim_tool.moc"
