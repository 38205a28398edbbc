// A ZMODEM download over a serial line, as the user waits for it: 10 MB of
// noise sent by Debian's sz on the far side of a pseudo-terminal, received
// by plain rz on the other side, by rz reading the line through cat (a
// relay's own cost), and by the program (its component on the
// pseudo-terminal as a serial port, its own rz given the line). Prints the
// times until the file is whole, median of 3 runs each, and last
// "ratio: N.NN", the program's time over plain rz's.

#include "bench/bench_common.h"
#include "common/pty_far_side.h"
#include "core/clock.h"
#include "core/lrzsz.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr qsizetype kFileBytes = 10 << 20;
constexpr int kRounds = 3;
constexpr int kLimitMs = 300'000;

QByteArray noise() {
  QByteArray bytes(kFileBytes, Qt::Uninitialized);
  QRandomGenerator random(36);
  for (char& c : bytes) c = char(random.bounded(256));
  return bytes;
}

bool sameFile(const QString& path, const QByteArray& expected) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.readAll() == expected;
}

// Runs the event loop until the download in `downDir` holds the whole file:
// the time the user waits for the data. (A tool that then waits for the
// sender's last "OO", which a pseudo-terminal's sender may lose as it ends,
// is not what is measured.)
double untilWhole(const QString& downDir, const std::function<void()>& start) {
  const QString path = QDir(downDir).filePath(QStringLiteral("big.bin"));
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (QFileInfo(path).size() == kFileBytes) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  start();
  loop.exec();
  return QFileInfo(path).size() == kFileBytes ? timer.elapsed() / 1000.0 : -1;
}

// The slave side opened in raw mode, as a serial port for a transfer is.
int openRaw(const PtyFarSide& pty) {
  const int slave = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  return slave;
}

// sz on the master, rz on the slave in raw mode: the line alone.
double plainSeconds(const QString& hostDir, const QString& downDir) {
  PtyFarSide pty;
  const int slave = openRaw(pty);
  QProcess rz;
  rz.setWorkingDirectory(downDir);
  rz.setChildProcessModifier([slave] {
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
  });
  QObject::connect(&rz, &QProcess::readyReadStandardError, &rz, [&rz] { rz.readAllStandardError(); });
  const double seconds = untilWhole(downDir, [&] {
    rz.start(QStringLiteral("rz"), {QStringLiteral("--binary"), QStringLiteral("-E")});
    pty.start(hostDir, QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
  });
  rz.kill();
  rz.waitForFinished();
  ::close(slave);
  return seconds;
}

// As plain, but rz reads the line through cat and a pipe: what any program
// that relays the line to the tool, as this one does, starts from.
double relayedSeconds(const QString& hostDir, const QString& downDir) {
  PtyFarSide pty;
  const int slave = openRaw(pty);
  QProcess cat, rz;
  cat.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
  cat.setStandardOutputProcess(&rz);
  rz.setWorkingDirectory(downDir);
  rz.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
  QObject::connect(&rz, &QProcess::readyReadStandardError, &rz, [&rz] { rz.readAllStandardError(); });
  const double seconds = untilWhole(downDir, [&] {
    cat.start(QStringLiteral("cat"), {});
    rz.start(QStringLiteral("rz"), {QStringLiteral("--binary"), QStringLiteral("-E")});
    pty.start(hostDir, QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
  });
  rz.kill();
  cat.kill();
  rz.waitForFinished();
  cat.waitForFinished();
  ::close(slave);
  return seconds;
}

// sz on the master; the program's component on the slave as its serial port.
double programSeconds(const QString& hostDir, const QString& downDir) {
  PtyFarSide pty;
  SystemClock clock;
  Comm comm([&pty](int) { return std::make_unique<SerialLine>(pty.slavePath()); }, clock);
  (void)comm.setLineSettings(QStringLiteral("115200,n,8,1"));
  if (comm.OpenPort()) return -1;
  QObject::connect(&comm, &Comm::zmodemHeard, &comm, [&comm, &downDir](ZmodemDetector::Header) {
    comm.StartFileTransfer(FileTransferJob{.protocol = FileProtocol::Zmodem,
                                           .direction = FileDirection::Download,
                                           .folder = downDir,
                                           .files = {}});
  });
  std::optional<FileTransferOutcome> ended;
  QObject::connect(&comm, &Comm::fileTransferEnded, &comm,
                   [&ended](const FileTransferOutcome& outcome) { ended = outcome; });
  const double seconds = untilWhole(downDir, [&] {
    pty.start(hostDir, QStringLiteral("sz"), {QStringLiteral("--binary"), QStringLiteral("big.bin")});
  });
  // The session's end, after the data: the tool must have finished it well.
  QElapsedTimer end;
  end.start();
  while (!ended && end.elapsed() < kLimitMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  if (!ended || !ended->ok()) {
    std::printf("the program's transfer did not end well: %d %s\n", ended ? int(ended->end) : -1,
                ended ? qPrintable(ended->reason) : "");
    return -1;
  }
  return seconds;
}

double median(const QByteArray& file, double (*run)(const QString&, const QString&)) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    QTemporaryDir host, down;
    QFile put(QDir(host.path()).filePath(QStringLiteral("big.bin")));
    if (!put.open(QIODevice::WriteOnly) || put.write(file) != file.size()) return -1;
    put.close();
    const double seconds = run(host.path(), down.path());
    if (seconds < 0) return -1;
    if (!sameFile(QDir(down.path()).filePath(QStringLiteral("big.bin")), file)) {
      std::printf("the file received differs: %s\n",
                  qPrintable(QDir(down.path()).entryList(QDir::Files).join(QStringLiteral(" "))));
      return -1;
    }
    times.push_back(seconds);
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty()) {
    std::printf("lrzsz is not installed\n");
    return 1;
  }
  const QByteArray file = noise();
  const double plain = median(file, plainSeconds);
  const double relayed = median(file, relayedSeconds);
  const double ours = median(file, programSeconds);
  if (plain <= 0 || relayed <= 0 || ours <= 0) {
    std::printf("a download failed (plain %.2f s, through cat %.2f s, program %.2f s)\n", plain, relayed,
                ours);
    return 1;
  }
  std::printf("plain rz: %.2f s (%.0f KB/s)\n", plain, kFileBytes / 1024.0 / plain);
  std::printf("rz through cat: %.2f s (%.0f KB/s)\n", relayed, kFileBytes / 1024.0 / relayed);
  std::printf("program: %.2f s (%.0f KB/s)\n", ours, kFileBytes / 1024.0 / ours);
  std::printf("ratio: %.2f\n", ours / plain);
  return 0;
}
