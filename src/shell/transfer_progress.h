#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A running transfer as the area beside the status panels shows it, on one
// line: "DATA.BIN  18,432 / 70,000 バイト (26%)  5.6 KB/s".
struct TransferProgress {
  QString name;  // empty until the host has named a download
  qint64 bytes = 0;
  qint64 total = -1;  // -1 while the size is not known
  std::optional<double> bytesPerSecond;
};

QString transferProgressText(const TransferProgress& progress);
// How much of the file has moved, in thousandths, never more than 1000; 0
// while the size is not known.
int transferPermille(qint64 bytes, qint64 total);

// The rate of one transfer: bytes moved since its first report, over the time
// since then. A resumed download's first report already counts what the
// partial file held, which this leaves out.
class TransferRate {
 public:
  void restart() { start_.reset(); }
  // Nothing until a second has passed since the first report.
  std::optional<double> update(qint64 nowMs, qint64 bytes);

 private:
  struct Start {
    qint64 ms;
    qint64 bytes;
  };
  std::optional<Start> start_;
};
