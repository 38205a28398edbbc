// What a screen reader listening costs the display: a shown terminal screen
// (offscreen platform unless QT_QPA_PLATFORM says otherwise) takes Japanese
// code page 932 text at 57,600 bit/s (5,760 bytes a second) for 10 seconds,
// handed to its line every 3 ms as a serial port hands it over, first with
// no accessibility client, then with one listening. The client is played in
// this process: it takes every event the terminal sends and asks what a
// reader asks of it (the text inserted, the caret, the line at the caret), as
// the desktop's bridge and Orca do. Run on an X display with the desktop's
// accessibility bus and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, the first figure
// is that of the real bridge and whatever client listens on the bus. Prints
// each share of one core (process CPU time / wall time, median of the runs),
// the events per second, and last "cpu-share-with-reader: N.NNN".

#include "bench/bench_common.h"
#include "core/clock.h"
#include "platform/fonts.h"
#include "terminal/comm.h"
#include "terminal/terminal_accessible.h"
#include "terminal/terminal_view.h"
#include "tests/common/recording_line.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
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
constexpr int kWriteEveryMs = 3;
constexpr int kRuns = 3;
constexpr int kRows = 35;
constexpr int kColumns = 110;

long events = 0;
qsizetype charactersRead = 0;

// The reader: each event's text, and for every caret move the caret and the line it stands on.
void reader(QAccessibleEvent* event) {
  ++events;
  QAccessibleTextInterface* text = event->accessibleInterface()->textInterface();
  if (event->type() == QAccessible::TextInserted) {
    charactersRead += static_cast<QAccessibleTextInsertEvent*>(event)->textInserted().size();
  } else if (event->type() == QAccessible::TextCaretMoved) {
    int start = 0;
    int end = 0;
    charactersRead +=
        text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end).size();
  }
}

double pacedShare(const QByteArray& stream, bool listened) {
  AccessibleEvents::takeEvents(listened ? &reader : nullptr);
  SystemClock clock;
  RecordingLine* line = nullptr;
  Comm comm(RecordingLine::makerInto(line), clock);
  comm.setFontName(QStringLiteral("ＭＳ ゴシック"));
  comm.setFontSize(12);
  comm.setRows(kRows);
  comm.setColumns(kColumns);
  comm.setFitToGrid(true);
  if (comm.OpenPort()) {
    std::fputs("bench_accessible: the bench line did not open\n", stderr);
    std::exit(1);
  }
  comm.setReceiveNotify(true);
  QObject::connect(&comm, &Comm::commEvent, &comm, [&comm] { comm.DisplayText(comm.TakeReceived()); });
  comm.view()->show();
  {
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
  }
  qsizetype fed = 0;
  QTimer writes;
  writes.setTimerType(Qt::PreciseTimer);
  const double cpuBefore = bench::cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QObject::connect(&writes, &QTimer::timeout, &writes, [&] {
    const qint64 due = std::min<qint64>(wall.elapsed() * kBytesPerSecond / 1000, stream.size());
    if (due > fed) line->deliver(stream.mid(fed, due - fed));
    fed = std::max(fed, due);
  });
  writes.start(kWriteEveryMs);
  QEventLoop loop;
  QTimer::singleShot(kPacedSeconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double share = (bench::cpuSeconds() - cpuBefore) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
  AccessibleEvents::takeEvents(nullptr);
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installFontSubstitutions();
  const QByteArray stream = bench::makeStream(kBytesPerSecond * (kPacedSeconds + 1), true);
  std::printf("text at %d bytes a second for %d s, handed over every %d ms, %d x %d grid, %s platform\n",
              kBytesPerSecond, kPacedSeconds, kWriteEveryMs, kColumns, kRows,
              qPrintable(QGuiApplication::platformName()));
  std::vector<double> alone;
  std::vector<double> listened;
  for (int run = 0; run < kRuns; ++run) {
    alone.push_back(pacedShare(stream, false));
    events = 0;
    listened.push_back(pacedShare(stream, true));
  }
  std::printf("without the bench's reader:");
  for (const double share : alone) std::printf(" %.3f", share);
  std::printf("\nthe bench's reader listening:");
  for (const double share : listened) std::printf(" %.3f", share);
  std::printf("\nthe desktop's accessibility bridge: %s", QAccessible::isActive() ? "active" : "not active");
  std::printf("\nevents told to the reader: %.1f a second, %lld characters read in all runs\n",
              static_cast<double>(events) / kPacedSeconds, static_cast<long long>(charactersRead));
  std::printf("cpu-share-alone: %.3f\n", bench::median(alone));
  std::printf("cpu-share-with-reader: %.3f\n", bench::median(listened));
  return 0;
}
