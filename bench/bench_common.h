#pragma once

// What the benchmarks share: a host's Japanese output and the process's CPU
// time. The line they feed is the tests' RecordingLine.

#include "core/cp932.h"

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
