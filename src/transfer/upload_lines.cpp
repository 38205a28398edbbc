#include "transfer/upload_lines.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>

UploadLines::UploadLines(QIODevice& device, qint64 chunk)
    : device_(device), chunk_(std::max<qint64>(chunk, 1)) {}

bool UploadLines::fill() {
  if (atEnd_) return false;
  buffer_.remove(0, pos_);
  pos_ = 0;
  const qsizetype had = buffer_.size();
  buffer_.resize(had + chunk_);
  const qint64 got = device_.read(buffer_.data() + had, chunk_);
  buffer_.resize(had + std::max<qint64>(got, 0));
  if (got < 0) failed_ = true;
  if (got <= 0) atEnd_ = true;
  return got > 0;
}

std::optional<QByteArray> UploadLines::next() {
  if (skipLf_) {
    if (pos_ >= buffer_.size()) fill();
    if (pos_ < buffer_.size() && buffer_.at(pos_) == '\n') ++pos_;
    skipLf_ = false;
  }
  qsizetype searched = pos_;
  for (;;) {
    const qsizetype cr = buffer_.indexOf('\r', searched);
    if (cr >= 0) {
      QByteArray line = buffer_.mid(pos_, cr - pos_);
      pos_ = cr + 1;
      skipLf_ = true;
      return line;
    }
    searched = buffer_.size() - pos_;
    if (!fill()) break;
  }
  if (failed_ || pos_ >= buffer_.size()) return std::nullopt;
  QByteArray last = buffer_.mid(pos_);
  pos_ = buffer_.size();
  return last;
}

double UploadProgress::ratio() const {
  if (fileLength_ <= 0) return 1.0;
  const double r = static_cast<double>(sent_) / static_cast<double>(fileLength_);
  return std::clamp(r, 0.01, 1.0);
}

int UploadProgress::percent() const { return static_cast<int>(std::lround(ratio() * 100.0)); }

QString UploadProgress::panelText() const {
  return QStringLiteral("%1% (%2bytes)").arg(percent()).arg(sent_);
}

QString UploadProgress::labelText() const { return QStringLiteral("%1%送信完了").arg(percent()); }
