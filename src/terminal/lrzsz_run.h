#pragma once

#include "core/clock.h"
#include "core/lrzsz.h"
#include "core/transfer_tail.h"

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
// failure is renamed "name.part". After a cancel or a failure the run keeps
// the line while the far end's rest of the transfer comes (TransferTail), so
// none of it reaches the screen.
class LrzszRun : public QObject {
  Q_OBJECT

 public:
  // `hostText`: the encoding the host writes its own text in, which comes back after a cancel.
  LrzszRun(FileTransferJob job, std::function<void(const QByteArray&)> write, Clock& clock,
           TextEncoding hostText, QObject* parent = nullptr);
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
  void toTool(const QByteArray& bytes);
  void startTail();
  void tailEnded(const QByteArray& hosts);
  void endWhenSettled();
  QString toolReason(int exitCode, QProcess::ExitStatus status) const;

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
  Clock& clock_;
  TextEncoding hostText_;
  std::optional<TransferTail> tail_;
  ClockTimer tailTimer_;
  // The tool has ended, with this reason (empty: well); the run ends once the tail has too.
  std::optional<QString> toolEnded_;
};
