/*
 * Cuts a device into lines through a sliding buffer, and turns an upload's byte counts into a
 * percentage. The search for a line end starts at the unread bytes and pulls in another chunk when
 * they hold none. State carries over between calls, so the device must not be moved meanwhile.
 */
#include "transfer/upload_lines.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>

UploadLines::UploadLines(QIODevice& device, qint64 chunk, LineEnds ends)
    : device_(device), chunk_(std::max<qint64>(chunk, 1)), ends_(ends) {}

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

qsizetype UploadLines::findEnd(qsizetype from) const {
  if (ends_ == LineEnds::Cr) return buffer_.indexOf('\r', from);
  const auto end =
      std::find_if(buffer_.cbegin() + from, buffer_.cend(), [](char c) { return c == '\r' || c == '\n'; });
  return end == buffer_.cend() ? -1 : end - buffer_.cbegin();
}

std::optional<QByteArray> UploadLines::next() {
  // The LF of a CR LF may sit in the next chunk, so it is dropped, and counted, only now.
  if (skipLf_) {
    if (pos_ >= buffer_.size()) fill();
    if (pos_ < buffer_.size() && buffer_.at(pos_) == '\n') {
      ++pos_;
      ++consumed_;
    }
    skipLf_ = false;
  }
  qsizetype searched = pos_;
  for (;;) {
    const qsizetype end = findEnd(searched);
    if (end >= 0) {
      QByteArray line = buffer_.mid(pos_, end - pos_);
      const bool cr = buffer_.at(end) == '\r';
      consumed_ += end + 1 - pos_;
      pos_ = end + 1;
      skipLf_ = cr;
      (cr ? sawCr_ : sawLf_) = true;
      return line;
    }
    // fill drops the pos_ bytes already taken, so new bytes start here: with 64 buffered and pos_
    // 10, at 54.
    searched = buffer_.size() - pos_;
    if (!fill()) break;
  }
  // After a read error the partial line is dropped; a file ending in a line end yields no extra
  // empty line.
  if (failed_ || pos_ >= buffer_.size()) return std::nullopt;
  QByteArray last = buffer_.mid(pos_);
  consumed_ += buffer_.size() - pos_;
  pos_ = buffer_.size();
  return last;
}

double UploadProgress::ratio() const {
  if (fileLength_ <= 0) return 1.0;
  const double r = static_cast<double>(used_) / static_cast<double>(fileLength_);
  // 3 of 1000 bytes is 0.003, raised to 0.01 and shown as 1%.
  return std::clamp(r, 0.01, 1.0);
}

int UploadProgress::percent() const { return static_cast<int>(std::lround(ratio() * 100.0)); }

QString UploadProgress::panelText() const {
  return QStringLiteral("%1% (%2bytes)").arg(percent()).arg(sent_);
}

QString UploadProgress::labelText() const { return QStringLiteral("%1%送信完了").arg(percent()); }
