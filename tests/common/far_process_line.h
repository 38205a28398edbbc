#pragma once

#include "test_line.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <utility>

// The far end of a line played by a real program (lrzsz, or a shell running
// it) on its standard input and output: what the program writes to the line
// is the far program's input, its output is what the line receives. The test
// holds the carrier, and may let the far end's bytes through only so fast.
class FarProcess : public QObject {
  Q_OBJECT

 public:
  FarProcess() {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
      const QByteArray out = process.readAllStandardOutput();
      produced += out.size();
      fromFar_ += out;
      Q_EMIT arrived();
    });
    connect(&process, &QProcess::readyReadStandardError, this,
            [this] { errors += process.readAllStandardError(); });
  }
  ~FarProcess() override {
    process.kill();
    process.waitForFinished(5000);
  }

  void start(const QString& directory, const QString& program, const QStringList& arguments) {
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
  }
  void toFar(const QByteArray& bytes) {
    if (process.state() == QProcess::Running) process.write(bytes);
  }
  QByteArray take(qsizetype most) {
    const QByteArray taken = fromFar_.left(most);
    fromFar_.remove(0, taken.size());
    return taken;
  }
  bool waiting() const { return !fromFar_.isEmpty(); }

  QProcess process;
  QByteArray errors;
  qint64 produced = 0;  // what the far program has written so far

 Q_SIGNALS:
  void arrived();

 private:
  QByteArray fromFar_;
};

class FarProcessLine final : public TestLine {
 public:
  // `chunk`: at most this many bytes of the far end's reach the program each `everyMs`.
  explicit FarProcessLine(FarProcess& far, qsizetype chunk = 1 << 30, int everyMs = 10)
      : TestLine(QStringLiteral("far-process")), far_(&far), chunk_(chunk) {
    pace_.setInterval(everyMs);
    pace_.setSingleShot(true);
    connect(&pace_, &QTimer::timeout, this, &FarProcessLine::deliver);
    connect(far_, &FarProcess::arrived, this, [this] {
      if (!pace_.isActive()) deliver();
    });
  }

  void write(const QByteArray& bytes) override {
    written += bytes;
    if (far_) far_->toFar(bytes);
  }
  QByteArray readAll() override {
    taken += ready_.size();
    return std::exchange(ready_, {});
  }
  bool carrierDetect() const override { return isOpen() && carrier_; }

  void setCarrier(bool on) {
    carrier_ = on;
    Q_EMIT modemLinesChanged();
  }

  QByteArray written;
  qint64 taken = 0;  // what the program has read of the line
  // What of the far end's has reached the program so far.
  qint64 delivered = 0;

 private:
  void deliver() {
    if (!far_ || !isOpen() || !far_->waiting()) return;
    const QByteArray piece = far_->take(chunk_);
    delivered += piece.size();
    ready_ += piece;
    Q_EMIT readyRead();
    if (far_ && far_->waiting()) pace_.start();
  }

  QPointer<FarProcess> far_;
  qsizetype chunk_;
  QTimer pace_;
  QByteArray ready_;
  bool carrier_ = true;
};
