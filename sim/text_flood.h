#pragma once

#include <QByteArray>
#include <QtGlobal>

// Text for the flood knob: numbered lines of Japanese, as a host pouring out
// a long listing sends them, for as many bytes as asked.
class TextFlood {
 public:
  void add(qint64 bytes) { left_ += bytes; }
  void stop() { left_ = 0; }
  bool running() const { return left_ > 0; }
  // The next piece, at most `most` bytes.
  QByteArray next(qsizetype most);

 private:
  qint64 left_ = 0;
  qint64 offset_ = 0;
};
