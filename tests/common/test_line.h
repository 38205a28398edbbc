#pragma once

#include "core/line.h"

#include <QString>

#include <utility>

// What the tests' own lines share: a device that opens and closes at once,
// takes any speed, and has modem lines whose clear-to-send is on while it is
// open; DTR and break reach nothing unless a line says otherwise.
class TestLine : public Line {
 public:
  explicit TestLine(QString device) : device_(std::move(device)) {}

  QString deviceName() const override { return device_; }
  CommResult open(const LineParameters&) override {
    open_ = true;
    return std::nullopt;
  }
  CommResult setParameters(const LineParameters&) override { return std::nullopt; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

  bool hasModemLines() const override { return true; }
  void setDtr(bool) override {}
  void setBreak(bool) override {}
  bool clearToSend() const override { return open_; }

 private:
  QString device_;
  bool open_ = false;
};
