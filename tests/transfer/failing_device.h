#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

// A device that gives its bytes up to a point and then fails to read, as a
// file on a pulled USB stick does.
class FailingDevice final : public QIODevice {
 public:
  FailingDevice(QByteArray data, qint64 failAt) : data_(std::move(data)), failAt_(failAt) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* out, qint64 max) override {
    if (pos_ >= failAt_) return -1;
    const qint64 n = std::min({max, failAt_ - pos_, static_cast<qint64>(data_.size()) - pos_});
    std::memcpy(out, data_.constData() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 failAt_;
  qint64 pos_ = 0;
};
