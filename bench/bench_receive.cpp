// Receive throughput without painting: the same stream of mixed Japanese code
// page 932 text with escape sequences goes through our receive path (line,
// capture file, decoder, emulation and screen with scrollback, as the
// program's comm event drives it, the event loop served between reads) and
// through iconv + bare libvterm (no scrollback, no capture), once in the few
// bytes a serial line's read hands over and once in large reads of a burst.
// Then a Unix host's UTF-8 output in 256 colours on its xterm-class terminal,
// against bare libvterm, and what 10,000 lines of scrollback take. Prints the
// medians and, last, "ratio: N.NN" (ours / reference, the service's stream in
// large reads).

#include "bench/bench_common.h"
#include "core/clock.h"
#include "core/emulation/terminal.h"
#include "terminal/comm.h"
#include "tests/common/recording_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <iconv.h>
#include <malloc.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kRounds = 5;

struct Feed {
  const char* name;
  qsizetype streamBytes;
  qsizetype readBytes;
};
// A 16550's FIFO hands over up to 16 bytes a read; a burst from a buffered port comes in 16 KB.
constexpr Feed kSerialReads{"16-byte reads", 2 * 1024 * 1024, 16};
constexpr Feed kBurstReads{"16 KB reads", 20 * 1024 * 1024, 16 * 1024};

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / (static_cast<double>(nanoseconds) / 1e9);
}

// Which terminal the stream is written for: the service's (code page 932) or a host's.
enum class Call { Service, Host };

double ours(const QByteArray& stream, qsizetype readBytes, const QString& capture, Call call) {
  SystemClock clock;
  RecordingLine* line = nullptr;
  Comm comm(RecordingLine::makerInto(line), clock);
  comm.setRows(bench::kStreamRows);
  comm.setColumns(kColumns);
  if (comm.OpenPort() || !comm.setCaptureFileName(capture)) {
    std::fputs("bench_receive: the bench line or the capture file did not open\n", stderr);
    std::exit(1);
  }
  if (call == Call::Host) bench::hostCallUp(*line);
  comm.setReceiveNotify(true);
  QObject::connect(&comm, &Comm::commEvent, &comm, [&comm] { comm.DisplayText(comm.TakeReceived()); });

  QElapsedTimer timer;
  timer.start();
  for (qsizetype at = 0; at < stream.size(); at += readBytes) {
    line->deliver(stream.mid(at, readBytes));
    QCoreApplication::processEvents();
  }
  // The component reads no faster than the screen shows: what it left in the line is part of the stream.
  while (comm.PendingCount() > 0 || line->waiting() > 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Shows what still waits for the screen.
  comm.ClearScreen();
  const qint64 elapsed = timer.nsecsElapsed();
  comm.setCaptureFileName(QString());
  return megabytesPerSecond(stream.size(), elapsed);
}

double reference(const QByteArray& stream, qsizetype readBytes, Call call) {
  if (call == Call::Host) {
    VTerm* vt = vterm_new(bench::kStreamRows, kColumns);
    vterm_set_utf8(vt, 1);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    QElapsedTimer timer;
    timer.start();
    for (qsizetype at = 0; at < stream.size(); at += readBytes) {
      const qsizetype length = std::min(readBytes, stream.size() - at);
      vterm_input_write(vt, stream.constData() + at, static_cast<std::size_t>(length));
    }
    const qint64 elapsed = timer.nsecsElapsed();
    vterm_free(vt);
    return megabytesPerSecond(stream.size(), elapsed);
  }
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    std::fputs("bench_receive: iconv lacks CP932\n", stderr);
    std::exit(1);
  }
  VTerm* vt = vterm_new(bench::kStreamRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  QByteArray utf8(readBytes * 3 + 16, Qt::Uninitialized);
  QByteArray held;
  QElapsedTimer timer;
  timer.start();
  for (qsizetype at = 0; at < stream.size(); at += readBytes) {
    QByteArray input = held + stream.mid(at, readBytes);
    held.clear();
    char* in = input.data();
    std::size_t inLeft = static_cast<std::size_t>(input.size());
    char* out = utf8.data();
    std::size_t outLeft = static_cast<std::size_t>(utf8.size());
    while (inLeft > 0) {
      if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
      if (errno == EINVAL) {  // a character split between reads waits for the next
        held = QByteArray(in, static_cast<qsizetype>(inLeft));
        break;
      }
      if (errno != EILSEQ || outLeft < 3) break;
      ++in;
      --inLeft;
      *out++ = '\xef';
      *out++ = '\xbf';
      *out++ = '\xbd';
      outLeft -= 3;
    }
    vterm_input_write(vt, utf8.constData(), static_cast<std::size_t>(out - utf8.data()));
  }
  const qint64 elapsed = timer.nsecsElapsed();
  vterm_free(vt);
  iconv_close(converter);
  return megabytesPerSecond(stream.size(), elapsed);
}

// The bytes the program has taken from the heap and still holds.
double heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// What 10,000 lines of scrollback and a screen of 25 rows take at a width, filled with text.
void scrollbackMemory(int columns) {
  const double before = heapBytes();
  Terminal terminal(bench::kStreamRows, columns);
  const QString line = QString(columns, u'x') + QStringLiteral("\r\n");
  for (int i = 0; i < 10100; ++i) terminal.feed(line);
  const double mb = (heapBytes() - before) / (1024.0 * 1024.0);
  const double cells = 10025.0 * columns * static_cast<double>(sizeof(Cell)) / (1024.0 * 1024.0);
  std::printf("10,000 lines of scrollback at %d columns: %.1f MB of the heap (%.1f MB of %zu-byte cells)\n",
              columns, mb, cells, sizeof(Cell));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  scrollbackMemory(kColumns);
  scrollbackMemory(168);
  std::printf(
      "decoding and emulation without painting: capture, decoder, emulation, screen, scrollback; median of "
      "%d\n",
      kRounds);
  QTemporaryDir dir;
  const QString capture = dir.filePath(QStringLiteral("capture.log"));
  struct Run {
    const char* name;
    Call call;
    Feed feed;
  };
  const Run runs[] = {{"host, UTF-8 in 256 colours,", Call::Host, kSerialReads},
                      {"host, UTF-8 in 256 colours,", Call::Host, kBurstReads},
                      {"service, code page 932,", Call::Service, kSerialReads},
                      {"service, code page 932,", Call::Service, kBurstReads}};
  double ratio = 0;
  for (const Run& run : runs) {
    const QByteArray stream = run.call == Call::Host ? bench::makeHostStream(run.feed.streamBytes)
                                                     : bench::makeStream(run.feed.streamBytes);
    std::vector<double> mine;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
      QFile::remove(capture);
      mine.push_back(ours(stream, run.feed.readBytes, capture, run.call));
      theirs.push_back(reference(stream, run.feed.readBytes, run.call));
    }
    ratio = bench::median(mine) / bench::median(theirs);
    std::printf("%s %s, %.1f MB: ours %.1f MB/s, %s %.1f MB/s, ratio %.2f\n", run.name, run.feed.name,
                static_cast<double>(stream.size()) / (1024.0 * 1024.0), bench::median(mine),
                run.call == Call::Host ? "libvterm" : "iconv + libvterm", bench::median(theirs), ratio);
  }
  std::printf("ratio: %.2f\n", ratio);
  return 0;
}
