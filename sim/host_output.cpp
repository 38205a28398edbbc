#include "sim/host_output.h"

#include <algorithm>

namespace {

// 57600 bit/s with start and stop bits is 5760 bytes a second.
constexpr qint64 kLineBytesPerSecond = 5760;
constexpr qsizetype kStreamPiece = 256;
constexpr qint64 kStreamPieceMs = 44;

}  // namespace

void HostOutput::say(qint64 now, const QByteArray& bytes, qint64 delayMs) {
  freeAt_ = doneAt(now) + delayMs;
  pieces_.push_back(Piece{freeAt_, bytes});
}

void HostOutput::stream(qint64 now, const QByteArray& bytes, qint64 delayMs) {
  for (qsizetype at = 0; at < bytes.size(); at += kStreamPiece) {
    say(now, bytes.mid(at, kStreamPiece), at == 0 ? delayMs : kStreamPieceMs);
  }
}

void HostOutput::paced(qint64 now, const QByteArray& bytes, qint64 delayMs) {
  say(now, bytes, delayMs);
  freeAt_ += bytes.size() * 1000 / kLineBytesPerSecond;
}

QByteArray HostOutput::takeDue(qint64 now) {
  QByteArray due;
  while (!pieces_.empty() && pieces_.front().due <= now) {
    due += pieces_.front().bytes;
    pieces_.pop_front();
  }
  return due;
}

std::optional<qint64> HostOutput::nextDue() const {
  if (pieces_.empty()) return std::nullopt;
  return pieces_.front().due;
}

qint64 HostOutput::doneAt(qint64 now) const { return std::max(now, freeAt_); }
