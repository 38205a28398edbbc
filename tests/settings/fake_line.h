#pragma once

#include "core/line.h"

#include <QList>

#include <utility>

// A line whose device takes only some speeds, as many serial drivers and
// USB adapters do: it refuses the others with error 380, both when it is
// opened and when an open line is switched to them.
class FakeLine final : public Line {
 public:
  explicit FakeLine(QList<int> refusedSpeeds) : refused_(std::move(refusedSpeeds)) {}

  QString deviceName() const override { return QStringLiteral("fake-picky-modem"); }
  CommResult open(const LineParameters& parameters) override {
    if (CommResult refusal = check(parameters)) return refusal;
    open_ = true;
    return std::nullopt;
  }
  CommResult setParameters(const LineParameters& parameters) override { return check(parameters); }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

  void write(const QByteArray&) override {}
  QByteArray readAll() override { return {}; }

  bool hasModemLines() const override { return true; }
  void setDtr(bool) override {}
  void setBreak(bool) override {}
  bool clearToSend() const override { return open_; }
  bool carrierDetect() const override { return false; }

 private:
  CommResult check(const LineParameters& parameters) const {
    if (!refused_.contains(parameters.speed)) return std::nullopt;
    return CommError{CommError::InvalidProperty,
                     QStringLiteral("%1 bit/s は使えません。").arg(parameters.speed)};
  }

  QList<int> refused_;
  bool open_ = false;
};
