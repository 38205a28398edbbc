#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

// A tool's standard input written straight from the line: a pipe of its own,
// as large as the system lets a user make it, whose write end takes what the
// line brings at once; what the pipe cannot take now is kept and written as
// the tool reads. (QProcess would copy everything into a buffer of its own
// and write it a turn of the event loop later.)
class ToolInput : public QObject {
  Q_OBJECT

 public:
  // The most an unprivileged user may ask a pipe to hold (/proc/sys/fs/pipe-max-size's default).
  static constexpr int kPipeBytes = 1024 * 1024;

  ToolInput();
  ~ToolInput() override;
  ToolInput(const ToolInput&) = delete;
  ToolInput& operator=(const ToolInput&) = delete;

  bool isValid() const { return writeFd_ >= 0; }
  // The end the tool reads, for its standard input; ours is closed once it has started.
  int toolEnd() const { return readFd_; }
  void toolStarted();
  void write(const QByteArray& bytes);
  // What was written and the tool has not read yet, beyond what the pipe holds.
  qint64 waiting() const { return pending_.size() - written_; }
  void close();

 Q_SIGNALS:
  // The tool took some of what waited.
  void tookMore();

 private:
  void flush();

  int readFd_ = -1;
  int writeFd_ = -1;
  QByteArray pending_;
  qsizetype written_ = 0;
  std::unique_ptr<QSocketNotifier> writable_;
};
