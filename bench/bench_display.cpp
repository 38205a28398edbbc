// What showing the host's output costs: a shown terminal screen (offscreen
// platform unless QT_QPA_PLATFORM says otherwise) reading a serial line, a
// pseudo-terminal, through its own serial port code, at the grid of a
// maximised window on a 1366 x 768 screen and at 80 x 25. A child process
// plays the modem: it writes Japanese code page 932 text at 57,600 bit/s
// (5,760 bytes a second) for 10 seconds, in the few bytes at a time a serial
// port hands over. Then the same text as fast as it can be shown, painting
// included, on a new terminal and again once its scrollback is full (the
// first 10,000 lines take memory the system hands over). Prints the share of one core the terminal used (its
// process's CPU time / wall time, the child's not counted; median of the runs) and, last, "cpu-share: N.NNN"
// for the 1366 x 768 grid. Before that, the same for a Unix host's UTF-8 output in 256 colours on its
// xterm-class terminal, on the bench's own line (a host's call comes over the network, not a serial port).

#include "bench/bench_common.h"
#include "core/clock.h"
#include "platform/fonts.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"
#include "terminal/terminal_view.h"
#include "tests/common/recording_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBytesPerSecond = 5760;
constexpr int kPacedSeconds = 10;
// A UART's receive interrupt comes about this often at line speed, each
// handing the reader some 16 bytes.
constexpr int kWriteEveryMs = 3;
constexpr int kRuns = 3;
// What a maximised main window leaves to the screen on 1366 x 768: the
// title, menu, toolbar and status bars take about 130 pixels of the height.
constexpr QSize kMaximised{1366, 768 - 130};

struct Grid {
  const char* name;
  int rows;
  int columns;
};

// The modem's end of a pseudo-terminal; the terminal opens the other end as its port.
class PacedModem {
 public:
  PacedModem() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("no pseudo-terminal");
    slavePath_ = QString::fromLocal8Bit(ptsname(master_));
  }
  ~PacedModem() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
  }
  PacedModem(const PacedModem&) = delete;
  PacedModem& operator=(const PacedModem&) = delete;

  QString slavePath() const { return slavePath_; }

  // Sends the stream from a child process at the line's pace for the paced seconds.
  void start(const QByteArray& stream) {
    child_ = fork();
    if (child_ < 0) fail("no child process");
    if (child_ == 0) send(stream);
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "bench_display: %s\n", what);
    std::exit(1);
  }

  // In the child: only plain system calls from here on.
  [[noreturn]] void send(const QByteArray& stream) const {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    qsizetype fed = 0;
    for (long tick = 1;; ++tick) {
      const long ms = tick * kWriteEveryMs;
      timespec next = start;
      next.tv_sec += ms / 1000;
      next.tv_nsec += (ms % 1000) * 1000000L;
      if (next.tv_nsec >= 1000000000L) {
        ++next.tv_sec;
        next.tv_nsec -= 1000000000L;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
      }
      const qsizetype due = std::min<qsizetype>(ms * kBytesPerSecond / 1000, stream.size());
      while (fed < due) {
        const ssize_t written = write(master_, stream.constData() + fed, static_cast<size_t>(due - fed));
        if (written <= 0 && errno != EINTR) _exit(1);
        if (written > 0) fed += written;
      }
      if (ms >= kPacedSeconds * 1000) _exit(0);
    }
  }

  int master_ = -1;
  pid_t child_ = 0;
  QString slavePath_;
};

struct Shown {
  SystemClock clock;
  RecordingLine* line = nullptr;
  Comm comm;

  // On the bench's own line, which hands over whatever it is given at once;
  // a host's call on it when asked.
  explicit Shown(const Grid& grid, bool host = false) : comm(RecordingLine::makerInto(line), clock) {
    show(grid);
    if (host) bench::hostCallUp(*line);
  }
  // On a serial device.
  Shown(const Grid& grid, const QString& device)
      : comm([device](int) { return std::make_unique<SerialLine>(device); }, clock) {
    show(grid);
  }

  void show(const Grid& grid) {
    comm.setFontName(QStringLiteral("ＭＳ ゴシック"));
    comm.setFontSize(12);
    comm.setRows(grid.rows);
    comm.setColumns(grid.columns);
    comm.setFitToGrid(true);
    if (comm.OpenPort()) {
      std::fputs("bench_display: the bench line did not open\n", stderr);
      std::exit(1);
    }
    comm.setReceiveNotify(true);
    QObject::connect(&comm, &Comm::commEvent, &comm, [this] { comm.DisplayText(comm.TakeReceived()); });
    comm.view()->show();
  }
};

Grid maximisedGrid() {
  Shown probe({"probe", 25, 80});
  auto* view = qobject_cast<TerminalView*>(probe.comm.view());
  const QSize cell = view->cellSize();
  return {"1366x768 maximised", (kMaximised.height() - 2 * TerminalView::kMargin) / cell.height(),
          (kMaximised.width() - 2 * TerminalView::kMargin - view->scrollBarWidth()) / cell.width()};
}

void settle() {
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop for the paced seconds, `start` called first; returns CPU time / wall time.
template <typename Start>
double shareWhile(Start start) {
  const double cpuBefore = bench::cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  start(wall);
  QTimer::singleShot(kPacedSeconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double cpu = bench::cpuSeconds() - cpuBefore;
  return cpu / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// Shows the stream arriving at line speed through the serial line.
double paced(const Grid& grid, const QByteArray& stream) {
  PacedModem modem;
  Shown shown(grid, modem.slavePath());
  settle();
  return shareWhile([&](const QElapsedTimer&) { modem.start(stream); });
}

// The screen's share alone: the same pieces handed to the bench's own line
// from a timer in this process, with no device to read.
double pacedOnTheBenchLine(const Grid& grid, const QByteArray& stream, bool host = false) {
  Shown shown(grid, host);
  settle();
  qsizetype fed = 0;
  QTimer writes;
  writes.setTimerType(Qt::PreciseTimer);
  return shareWhile([&](const QElapsedTimer& wall) {
    QObject::connect(&writes, &QTimer::timeout, &writes, [&] {
      const qint64 due = std::min<qint64>(wall.elapsed() * kBytesPerSecond / 1000, stream.size());
      if (due > fed) shown.line->deliver(stream.mid(fed, due - fed));
      fed = std::max(fed, due);
    });
    writes.start(kWriteEveryMs);
  });
}

// Feeds the stream as fast as the event loop takes it, frames painted; returns MB/s.
double feedFlat(Shown& shown, const QByteArray& stream) {
  constexpr qsizetype kRead = 4096;
  QElapsedTimer wall;
  wall.start();
  for (qsizetype at = 0; at < stream.size(); at += kRead) {
    shown.line->deliver(stream.mid(at, kRead));
    QCoreApplication::processEvents();
  }
  // The component reads no faster than the screen shows: what it left in the line is part of the stream.
  while (shown.comm.PendingCount() > 0 || shown.line->waiting() > 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  shown.comm.ClearScreen();
  QCoreApplication::processEvents();
  return static_cast<double>(stream.size()) / (1024.0 * 1024.0) /
         (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// On a new terminal, whose scrollback's first lines take memory the system
// has to hand over, and then again once its 10,000 lines reuse their own.
struct Flat {
  double fresh;
  double full;
};
Flat flat(const Grid& grid, const QByteArray& stream, bool host = false) {
  Shown shown(grid, host);
  const double fresh = feedFlat(shown, stream);
  return {fresh, feedFlat(shown, stream)};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installFontSubstitutions();
  const QByteArray stream = bench::makeStream(kBytesPerSecond * (kPacedSeconds + 1), true);
  const Grid maximised = maximisedGrid();
  const Grid small{"80x25", 25, 80};

  std::printf("text at %d bytes a second for %d s, written every %d ms to a pseudo-terminal, %s platform\n",
              kBytesPerSecond, kPacedSeconds, kWriteEveryMs, qPrintable(QGuiApplication::platformName()));
  const QByteArray hostBurst = bench::makeHostStream(4 * 1024 * 1024, true);
  const QByteArray hostStream = bench::makeHostStream(kBytesPerSecond * (kPacedSeconds + 1), true);
  for (const Grid& grid : {small, maximised}) {
    const Flat shown = flat(grid, hostBurst, true);
    std::printf(
        "host, UTF-8 in 256 colours: %s (%d x %d): as fast as shown %.1f MB/s, %.1f once the scrollback is "
        "full\n",
        grid.name, grid.columns, grid.rows, shown.fresh, shown.full);
  }
  std::printf(
      "host, UTF-8 in 256 colours: %s (%d x %d) at line speed on the bench's own line: cpu-share %.3f\n",
      maximised.name, maximised.columns, maximised.rows, pacedOnTheBenchLine(maximised, hostStream, true));
  const QByteArray burst = bench::makeStream(4 * 1024 * 1024, true);
  for (const Grid& grid : {small, maximised}) {
    const Flat shown = flat(grid, burst);
    std::printf("%s (%d x %d): as fast as shown %.1f MB/s, %.1f once the scrollback is full\n", grid.name,
                grid.columns, grid.rows, shown.fresh, shown.full);
  }
  std::printf("%s (%d x %d) at line speed: cpu-share %.3f (one run)\n", small.name, small.columns, small.rows,
              paced(small, stream));
  std::printf(
      "%s (%d x %d) at line speed, the screen alone on the bench's own line: cpu-share %.3f (one run)\n",
      maximised.name, maximised.columns, maximised.rows, pacedOnTheBenchLine(maximised, stream));
  std::vector<double> shares;
  for (int run = 0; run < kRuns; ++run) shares.push_back(paced(maximised, stream));
  std::printf("%s (%d x %d) at line speed through the serial line, median of %d runs:", maximised.name,
              maximised.columns, maximised.rows, kRuns);
  for (const double share : shares) std::printf(" %.3f", share);
  std::printf("\n");
  std::printf("cpu-share: %.3f\n", bench::median(shares));
  return 0;
}
