// What showing the host's output costs: a shown terminal screen (offscreen
// platform unless QT_QPA_PLATFORM says otherwise) fed Japanese code page 932
// text in the few bytes a serial line's read hands over, paced at 57,600
// bit/s (5,760 bytes a second) for 10 seconds, at the grid of a maximised
// window on a 1366 x 768 screen and at 80 x 25; then the same text as fast as
// it can be shown, painting included. Prints the share of one core each run
// used (process CPU time / wall time, median of the runs) and, last,
// "cpu-share: N.NNN" for the 1366 x 768 grid.

#include "bench/bench_common.h"
#include "tests/common/recording_line.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "terminal/comm.h"
#include "terminal/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBytesPerSecond = 5760;
constexpr int kPacedSeconds = 10;
// A serial port's reads come about this often at line speed, 16 bytes each.
constexpr int kReadEveryMs = 3;
constexpr int kRuns = 3;
// What a maximised main window leaves to the screen on 1366 x 768: the
// title, menu, toolbar and status bars take about 130 pixels of the height.
constexpr QSize kMaximised{1366, 768 - 130};

struct Grid {
  const char* name;
  int rows;
  int columns;
};

struct Shown {
  SystemClock clock;
  RecordingLine* line = nullptr;
  Comm comm{[this](int) {
              auto made = std::make_unique<RecordingLine>();
              line = made.get();
              return made;
            },
            clock};

  explicit Shown(const Grid& grid) {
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

// Feeds the stream at line speed for the paced seconds; returns CPU time / wall time.
double paced(const Grid& grid, const QByteArray& stream) {
  Shown shown(grid);
  QEventLoop settle;
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();

  const double cpuBefore = bench::cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  qsizetype fed = 0;
  QEventLoop loop;
  QTimer reads;
  reads.setTimerType(Qt::PreciseTimer);
  QObject::connect(&reads, &QTimer::timeout, &loop, [&] {
    const qint64 due = std::min<qint64>(wall.elapsed() * kBytesPerSecond / 1000, stream.size());
    if (due > fed) {
      shown.line->deliver(stream.mid(fed, due - fed));
      fed = due;
    }
    if (wall.elapsed() >= kPacedSeconds * 1000) loop.quit();
  });
  reads.start(kReadEveryMs);
  loop.exec();
  const double cpu = bench::cpuSeconds() - cpuBefore;
  return cpu / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// Feeds the stream as fast as the event loop takes it, frames painted; returns MB/s.
double flat(const Grid& grid, const QByteArray& stream) {
  Shown shown(grid);
  constexpr qsizetype kRead = 4096;
  QElapsedTimer wall;
  wall.start();
  for (qsizetype at = 0; at < stream.size(); at += kRead) {
    shown.line->deliver(stream.mid(at, kRead));
    QCoreApplication::processEvents();
  }
  while (shown.comm.PendingCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  shown.comm.ClearScreen();
  QCoreApplication::processEvents();
  return static_cast<double>(stream.size()) / (1024.0 * 1024.0) /
         (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installFontSubstitutions();
  const QByteArray stream = bench::makeStream(kBytesPerSecond * (kPacedSeconds + 1), true);
  const Grid maximised = maximisedGrid();
  const Grid small{"80x25", 25, 80};

  std::printf("text at %d bytes a second for %d s, %d-ms reads, %s platform\n", kBytesPerSecond,
              kPacedSeconds, kReadEveryMs, qPrintable(QGuiApplication::platformName()));
  const QByteArray burst = bench::makeStream(4 * 1024 * 1024, true);
  for (const Grid& grid : {small, maximised}) {
    std::printf("%s (%d x %d): as fast as shown %.1f MB/s\n", grid.name, grid.columns, grid.rows,
                flat(grid, burst));
  }
  std::printf("%s (%d x %d) at line speed: cpu-share %.3f (one run)\n", small.name, small.columns, small.rows,
              paced(small, stream));
  std::vector<double> shares;
  for (int run = 0; run < kRuns; ++run) shares.push_back(paced(maximised, stream));
  std::printf("%s (%d x %d) at line speed, median of %d runs\n", maximised.name, maximised.columns,
              maximised.rows, kRuns);
  std::printf("cpu-share: %.3f\n", median(shares));
  return 0;
}
