#pragma once

// What the benchmarks share: a host's Japanese output and the process's CPU
// time. The line they feed is the tests' RecordingLine.

#include "core/cp932.h"
#include "tests/common/recording_line.h"

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace bench {

inline constexpr int kStreamRows = 25;

// A host's output: menus in boxes, forum listings, colours and, unless only
// text is wanted (a message being read), cursor addressing and now and then a
// cleared screen.
inline QByteArray makeStream(qsizetype bytes, bool onlyText = false) {
  const std::array<QString, 14> words{QStringLiteral("ホストへようこそ"),
                                      QStringLiteral("電子メール"),
                                      QStringLiteral("掲示板"),
                                      QStringLiteral("会議室"),
                                      QStringLiteral("①②③④"),
                                      QStringLiteral("※注意"),
                                      QStringLiteral("■○●◆"),
                                      QStringLiteral("ﾊﾝｶｸｶﾀｶﾅ"),
                                      QStringLiteral("Ｚｅｎｋａｋｕ"),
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
  stream.reserve(bytes + 4096);
  while (stream.size() < bytes) {
    QString block;
    for (int line = 0; line < 200; ++line) {
      const int kind = onlyText ? 2 + pick(18) : pick(20);
      if (kind == 0) {
        block += QStringLiteral("\x1b[2J\x1b[H┌──────────────────┐\r\n");
      } else if (kind == 1) {
        block += QStringLiteral("\x1b[%1;%2H%3\x1b[K\r\n")
                     .arg(pick(kStreamRows) + 1)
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

// A Unix host's output on a UTF-8 call to its xterm-class terminal: listings
// and editors in 256 colours and now and then direct ones, bold, Japanese and
// box-drawing text, and, unless only text is wanted, cursor addressing and
// the odd cleared screen.
inline QByteArray makeHostStream(qsizetype bytes, bool onlyText = false) {
  const std::array<QString, 10> words{
      QStringLiteral("main.cpp"),           QStringLiteral("README.md"),
      QStringLiteral("ホームディレクトリ"), QStringLiteral("日本語のファイル名"),
      QStringLiteral("─────┼─────"),        QStringLiteral("drwxr-xr-x"),
      QStringLiteral("2024-04-01 12:34"),   QStringLiteral("│ 12.5% │"),
      QStringLiteral("return 0;"),          QStringLiteral("かな漢字")};
  std::mt19937 random(2024);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  QByteArray stream;
  stream.reserve(bytes + 4096);
  while (stream.size() < bytes) {
    QString block;
    for (int line = 0; line < 200; ++line) {
      const int kind = onlyText ? 2 + pick(18) : pick(20);
      if (kind == 0) {
        block += QStringLiteral("\x1b[H\x1b[2J\x1b[48;5;236m\x1b[38;5;250m┌──────────────┐\x1b[0m\r\n");
      } else if (kind == 1) {
        block += QStringLiteral("\x1b[%1;%2H\x1b[38;5;%3m%4\x1b[K\x1b[0m\r\n")
                     .arg(pick(kStreamRows) + 1)
                     .arg(pick(40) + 1)
                     .arg(pick(256))
                     .arg(words[static_cast<std::size_t>(pick(10))]);
      } else {
        QString text;
        while (text.size() < 40) {
          const int pen = pick(6);
          if (pen == 0) {
            text += QStringLiteral("\x1b[38;5;%1m").arg(pick(256));
          } else if (pen == 1) {
            text += QStringLiteral("\x1b[1;38;5;%1;48;5;%2m").arg(pick(256)).arg(pick(256));
          } else if (pen == 2) {
            text += QStringLiteral("\x1b[38;2;%1;%2;%3m").arg(pick(256)).arg(pick(256)).arg(pick(256));
          } else if (pen == 3) {
            text += QStringLiteral("\x1b[0m");
          }
          text += words[static_cast<std::size_t>(pick(10))] + QLatin1Char(' ');
        }
        block += text + QStringLiteral("\x1b[0m\r\n");
      }
    }
    stream += block.toUtf8();
  }
  return stream;
}

// A host's call coming up on the bench's line: its xterm-class terminal, UTF-8.
inline void hostCallUp(RecordingLine& line) {
  line.setCarrier(false);
  line.profile = {TerminalKind::Xterm, true};
  line.text = {TextEncoding::Utf8, false};
  line.setCarrier(true);
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace bench
