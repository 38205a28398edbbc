#pragma once

#include "core/lrzsz.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One run of an lrzsz tool on the line: bytes from the line go to its
// standard input, its standard output goes to the line, its standard error
// becomes progress. A download runs in its folder, and whatever the host
// named, only files that appeared there count as received; one left by a
// failure is renamed "name.part".
class LrzszRun : public QObject {
  Q_OBJECT

 public:
  LrzszRun(FileTransferJob job, std::function<void(const QByteArray&)> write, QObject* parent = nullptr);
  // A tool still running is killed: the program is quitting.
  ~LrzszRun() override;

  void start();
  bool running() const { return running_; }
  void feed(const QByteArray& bytes);
  // The user's cancel: the protocol's cancel to the host, then the tool ends.
  void cancel();
  // The line went (carrier lost, port closed): the tool ends, with `why` as the reason.
  void stop(const QString& why);

  // The cancel lrzsz itself sends: eight CAN, then as many backspaces to wipe them from a shell's line.
  static QByteArray cancelSequence();

 Q_SIGNALS:
  void progress(const QString& name, qint64 bytes, qint64 total);
  // What the host sent after its ZMODEM session was over; comes before `finished`.
  void afterEnd(const QByteArray& bytes);
  void finished(const FileTransferOutcome& outcome);

 private:
  void onStderr();
  void onFinished(int exitCode, QProcess::ExitStatus status);
  void onError(QProcess::ProcessError error);
  void end(QString reason);
  QSet<QString> newFiles() const;
  void settleDownload(FileTransferOutcome& outcome, bool whole);
  void kill(const QString& why);

  FileTransferJob job_;
  std::function<void(const QByteArray&)> write_;
  QProcess process_;
  ToolReport report_;
  std::optional<ZmodemEnd> sessionEnd_;
  bool sessionOver_ = false;
  QByteArray after_;
  QSet<QString> before_;
  QString current_;
  qint64 currentTotal_ = -1;
  QString stopReason_;
  QString lineGone_;
  bool running_ = false;
};
