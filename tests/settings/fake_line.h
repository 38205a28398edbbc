#pragma once

#include "core/line.h"

#include <QList>

#include <optional>
#include <utility>

// A line whose device refuses what the test tells it to: being opened at all,
// as a missing or busy device does, or some speeds, as many serial drivers and
// USB adapters do, with error 380 both when it is opened and when an open line
// is switched to them. `opens` counts the openings it accepts.
class FakeLine final : public Line {
 public:
  struct Refusals {
    std::optional<CommError> open;
    QList<int> speeds;
  };

  FakeLine(QString device, Refusals refusals, int* opens = nullptr)
      : device_(std::move(device)), refusals_(std::move(refusals)), opens_(opens) {}

  QString deviceName() const override { return device_; }
  CommResult open(const LineParameters& parameters) override {
    if (refusals_.open) return refusals_.open;
    if (CommResult refusal = check(parameters)) return refusal;
    open_ = true;
    if (opens_) ++*opens_;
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
    if (!refusals_.speeds.contains(parameters.speed)) return std::nullopt;
    return CommError{CommError::InvalidProperty,
                     QStringLiteral("%1 bit/s は使えません。").arg(parameters.speed)};
  }

  QString device_;
  Refusals refusals_;
  int* opens_;
  bool open_ = false;
};
