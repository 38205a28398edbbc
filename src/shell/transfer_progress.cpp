#include "shell/transfer_progress.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr qint64 kLeastRateMs = 1000;

QString rateText(double bytesPerSecond) {
  if (bytesPerSecond < 1024) return QStringLiteral("%1 B/s").arg(qRound(bytesPerSecond));
  return QStringLiteral("%1 KB/s").arg(QLocale::c().toString(bytesPerSecond / 1024, 'f', 1));
}

}  // namespace

int transferPermille(qint64 bytes, qint64 total) {
  if (total < 0) return 0;
  if (total == 0) return 1000;  // an empty file has moved whole
  return static_cast<int>(std::clamp<qint64>(bytes * 1000 / total, 0, 1000));
}

QString transferProgressText(const TransferProgress& progress) {
  const QLocale japanese(QLocale::Japanese);
  QString text = japanese.toString(progress.bytes);
  if (progress.total >= 0)
    text += QStringLiteral(" / %1 バイト (%2%)")
                .arg(japanese.toString(progress.total))
                .arg(transferPermille(progress.bytes, progress.total) / 10);
  else
    text += QStringLiteral(" バイト");
  if (!progress.name.isEmpty()) text = progress.name + QStringLiteral("  ") + text;
  if (progress.bytesPerSecond) text += QStringLiteral("  ") + rateText(*progress.bytesPerSecond);
  return text;
}

std::optional<double> TransferRate::update(qint64 nowMs, qint64 bytes) {
  if (!start_) start_ = Start{nowMs, bytes};
  const qint64 elapsed = nowMs - start_->ms;
  if (elapsed < kLeastRateMs || bytes < start_->bytes) return std::nullopt;
  return static_cast<double>(bytes - start_->bytes) * 1000.0 / static_cast<double>(elapsed);
}
