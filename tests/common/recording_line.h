#pragma once

#include "core/line.h"
#include "terminal/comm.h"

#include <QByteArray>
#include <QSize>

#include <memory>
#include <utility>

// A line that keeps every byte the program writes and hands the program
// whatever a test delivers as if the far side had sent it.
class RecordingLine final : public Line {
 public:
  // Makes Comm's line and leaves it in `made`, for the caller to feed and read.
  static LineFactory makerInto(RecordingLine*& made) {
    return [&made](int) {
      auto line = std::make_unique<RecordingLine>();
      made = line.get();
      return line;
    };
  }

  QString deviceName() const override { return QStringLiteral("recording-line"); }
  CommResult open(const LineParameters&) override {
    open_ = true;
    return std::nullopt;
  }
  CommResult setParameters(const LineParameters&) override { return std::nullopt; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }

  void write(const QByteArray& bytes) override { written += bytes; }
  QByteArray readAll() override { return std::exchange(incoming_, {}); }

  bool hasModemLines() const override { return true; }
  void setDtr(bool) override {}
  void setBreak(bool on) override { breakOn = on; }
  bool clearToSend() const override { return open_; }
  bool carrierDetect() const override { return open_ && carrier_; }
  void setWindowSize(int columns, int rows) override { windowSize = {columns, rows}; }
  CallText callText() const override { return call; }
  TerminalProfile terminalProfile() const override { return profile; }

  // A call on the line: the carrier comes up (or goes) with it.
  void setCarrier(bool on) {
    carrier_ = on;
    Q_EMIT modemLinesChanged();
  }

  void deliver(const QByteArray& bytes) {
    incoming_ += bytes;
    Q_EMIT readyRead();
  }
  // Delivered and not read yet.
  qsizetype waiting() const { return incoming_.size(); }

  QByteArray written;
  bool breakOn = false;
  QSize windowSize;
  // What a call on the line says of itself while its carrier is up.
  CallText call;
  TerminalProfile profile;

 private:
  QByteArray incoming_;
  bool open_ = false;
  bool carrier_ = true;
};
