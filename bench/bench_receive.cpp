// Receive throughput: the same stream of mixed Japanese code page 932 text
// with escape sequences goes through our receive path (line, capture file,
// decoder, emulation and screen with scrollback, as the program's comm event
// drives it) and through iconv + bare libvterm (no scrollback, no capture).
// Prints both rates and, last, "ratio: N.NN" (ours / reference).

#include "platform/clock.h"
#include "terminal/comm.h"
#include "terminal/cp932.h"
#include "terminal/line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <iconv.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace {

constexpr qsizetype kStreamBytes = 20 * 1024 * 1024;
// What one read of the line hands over in a burst.
constexpr qsizetype kReadBytes = 16 * 1024;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kRounds = 3;

// A host's output: menus in boxes, forum listings, colours, cursor
// addressing and now and then a cleared screen.
QByteArray makeStream() {
  const std::array<QString, 14> words{QStringLiteral("ニフティサーブへようこそ"),
                                      QStringLiteral("電子メール"),
                                      QStringLiteral("掲示板"),
                                      QStringLiteral("会議室"),
                                      QStringLiteral("①②③④"),
                                      QStringLiteral("※注意"),
                                      QStringLiteral("■○●◆"),
                                      QStringLiteral("ﾆﾌﾃｨｻｰﾌﾞ"),
                                      QStringLiteral("Ｎｉｆｔｙ"),
                                      QStringLiteral("漢字かな交じり文"),
                                      QStringLiteral("GO TOP"),
                                      QStringLiteral("FORUM 12"),
                                      QStringLiteral("αβγ〜－"),
                                      QStringLiteral("1995/04/01 12:34")};
  const std::array<QString, 5> pens{QStringLiteral("\x1b[1;33m"), QStringLiteral("\x1b[32m"),
                                    QStringLiteral("\x1b[7m"), QStringLiteral("\x1b[0m"),
                                    QStringLiteral("\x1b[m")};
  std::mt19937 random(1995);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  QByteArray stream;
  stream.reserve(kStreamBytes + 4096);
  while (stream.size() < kStreamBytes) {
    QString block;
    for (int line = 0; line < 200; ++line) {
      const int kind = pick(20);
      if (kind == 0) {
        block += QStringLiteral("\x1b[2J\x1b[H┌──────────────────┐\r\n");
      } else if (kind == 1) {
        block += QStringLiteral("\x1b[%1;%2H%3\x1b[K\r\n")
                     .arg(pick(kRows) + 1)
                     .arg(pick(40) + 1)
                     .arg(words[pick(14)]);
      } else if (kind == 2) {
        block += QStringLiteral("│ %1 │\x1b[%2G│\r\n").arg(words[pick(14)]).arg(60);
      } else {
        QString text;
        while (text.size() < 30) text += pens[pick(5)] + words[pick(14)] + QLatin1Char(' ');
        block += text + QStringLiteral("\x1b[m\r\n");
      }
    }
    stream += encodeCp932(block);
  }
  return stream;
}

// A line that hands over what the benchmark gives it, as a serial port's read does.
class BenchLine : public Line {
 public:
  QString deviceName() const override { return QStringLiteral("bench"); }
  CommResult open(const LineParameters&) override {
    open_ = true;
    return std::nullopt;
  }
  CommResult setParameters(const LineParameters&) override { return std::nullopt; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  void write(const QByteArray&) override {}
  QByteArray readAll() override { return std::exchange(waiting_, {}); }
  bool hasModemLines() const override { return true; }
  void setDtr(bool) override {}
  void setBreak(bool) override {}
  bool clearToSend() const override { return open_; }
  bool carrierDetect() const override { return open_; }

  void deliver(const QByteArray& bytes) {
    waiting_ += bytes;
    Q_EMIT readyRead();
  }

 private:
  bool open_ = false;
  QByteArray waiting_;
};

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0) / (static_cast<double>(nanoseconds) / 1e9);
}

double ours(const QByteArray& stream, const QString& capture) {
  SystemClock clock;
  BenchLine* line = nullptr;
  Comm comm(
      [&line](int) {
        auto made = std::make_unique<BenchLine>();
        line = made.get();
        return made;
      },
      clock);
  comm.setRows(kRows);
  comm.setColumns(kColumns);
  if (comm.OpenPort() || !comm.setCaptureFileName(capture)) {
    std::fputs("bench_receive: the bench line or the capture file did not open\n", stderr);
    std::exit(1);
  }
  comm.setReceiveNotify(true);
  QObject::connect(&comm, &Comm::commEvent, &comm, [&comm] { comm.DisplayText(comm.TakeReceived()); });

  QElapsedTimer timer;
  timer.start();
  for (qsizetype at = 0; at < stream.size(); at += kReadBytes) line->deliver(stream.mid(at, kReadBytes));
  const qint64 elapsed = timer.nsecsElapsed();
  comm.setCaptureFileName(QString());
  return megabytesPerSecond(stream.size(), elapsed);
}

double reference(const QByteArray& stream) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    std::fputs("bench_receive: iconv lacks CP932\n", stderr);
    std::exit(1);
  }
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  QByteArray utf8(kReadBytes * 3 + 16, Qt::Uninitialized);
  QByteArray held;
  QElapsedTimer timer;
  timer.start();
  for (qsizetype at = 0; at < stream.size(); at += kReadBytes) {
    QByteArray input = held + stream.mid(at, kReadBytes);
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QByteArray stream = makeStream();
  double best = 0;
  double bestReference = 0;
  for (int round = 0; round < kRounds; ++round) {
    QFile::remove(dir.filePath(QStringLiteral("capture.log")));
    best = std::max(best, ours(stream, dir.filePath(QStringLiteral("capture.log"))));
    bestReference = std::max(bestReference, reference(stream));
  }
  std::printf("stream: %.1f MB of code page 932 text, %lld-byte reads, best of %d\n",
              static_cast<double>(stream.size()) / (1024.0 * 1024.0), static_cast<long long>(kReadBytes),
              kRounds);
  std::printf("ours (capture, decode, emulation, screen, scrollback): %.1f MB/s\n", best);
  std::printf("iconv + libvterm: %.1f MB/s\n", bestReference);
  std::printf("ratio: %.2f\n", best / bestReference);
  return 0;
}
