#pragma once

#include "terminal/comm.h"
#include "test_line.h"

#include <QByteArray>
#include <QList>
#include <QSize>

#include <memory>
#include <utility>

// A line that keeps every byte the program writes and hands the program
// whatever a test delivers as if the far side had sent it. Its carrier is up
// while it is open unless a test drops it; while up, the call has the
// profile and text a test gives it (the service's unless told otherwise),
// and every window size the program tells the far side is kept.
class RecordingLine final : public TestLine {
 public:
  RecordingLine() : TestLine(QStringLiteral("recording-line")) {}

  // Makes Comm's line and leaves it in `made`, for the caller to feed and read.
  static LineFactory makerInto(RecordingLine*& made) {
    return [&made](int) {
      auto line = std::make_unique<RecordingLine>();
      made = line.get();
      return line;
    };
  }

  void write(const QByteArray& bytes) override { written += bytes; }
  QByteArray readAll() override { return std::exchange(incoming_, {}); }

  void setBreak(bool on) override { breakOn = on; }
  bool carrierDetect() const override { return isOpen() && carrier_; }
  void setWindowSize(int columns, int rows) override { windowSizes << QSize(columns, rows); }
  CallText callText() const override { return carrierDetect() ? text : CallText(); }
  TerminalProfile terminalProfile() const override { return carrierDetect() ? profile : TerminalProfile(); }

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
  TerminalProfile profile;
  CallText text;
  QList<QSize> windowSizes;

 private:
  QByteArray incoming_;
  bool carrier_ = true;
};
