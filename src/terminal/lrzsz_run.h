#pragma once

#include "core/clock.h"
#include "core/line_progress.h"
#include "core/lrzsz.h"
#include "core/transfer_tail.h"
#include "core/zmodem_offer.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ReceivingFolder;
class ZmodemResume;

// What a run reaches of the line the component gives it.
struct LrzszLine {
  std::function<void(const QByteArray&)> write;
  // What was written and has not left the line yet (Line::waitingToSend).
  std::function<qint64()> waitingToSend;
  int bytesPerSecond = 960;  // at the port's speed
  // The encoding the host writes its own text in, which comes back after a cancel.
  TextEncoding hostText = TextEncoding::Cp932;
};

// One run of an lrzsz tool on the line: bytes from the line go to its
// standard input, its standard output goes to the line, its standard error
// becomes progress, told as the tool's bytes leave the line. A download runs
// in its folder (see ReceivingFolder), and one the host sends nothing of for
// kHostSilenceMs ends: the host has stopped sending. After a cancel or a
// failure the run keeps the line while the far end's rest of the transfer
// comes (TransferTail), so none of it reaches the screen.
//
// A ZMODEM download watches the host's offers (ZmodemOffers). A partial
// file the run leaves is marked with the offer of its file (recordOffer());
// an offer of a file with such a partial file in the folder goes to an rz of
// its own that goes on from it (ZmodemResume), and the offer after that back
// to the usual rz. The rz a file is taken from is ended between files, where
// it holds no file open, before it has seen the new offer; its successor's
// opening ZRINIT is left out, since the host has had one, and it is handed
// the offer as it came.
class LrzszRun : public QObject {
  Q_OBJECT

 public:
  // Longer than rz's own wait for a sender that went quiet (ten seconds, then
  // it asks again): the host has let two such calls go unanswered.
  static constexpr qint64 kHostSilenceMs = 30000;

  LrzszRun(FileTransferJob job, Clock& clock, LrzszLine line, QObject* parent = nullptr);
  // A tool still running is killed: the program is quitting.
  ~LrzszRun() override;

  void start();
  bool running() const { return running_; }
  void feed(const QByteArray& bytes);
  // The user's cancel: the protocol's cancel to the host, then the tool ends.
  void cancel();
  // The line went (TransferEnd::CarrierLost, PortClosed): the tool ends, and `why` is the outcome.
  void stop(TransferEnd why);

  // The cancel lrzsz itself sends: eight CAN, then as many backspaces to wipe them from a shell's line.
  static QByteArray cancelSequence();

 Q_SIGNALS:
  void progress(const QString& name, qint64 bytes, qint64 total);
  // What the host sent after its ZMODEM session was over; comes before `finished`.
  void afterEnd(const QByteArray& bytes);
  void finished(const FileTransferOutcome& outcome);

 private:
  void startTool(const ToolCommand& command, const QString& folder);
  void passOn(QByteArray bytes);
  bool offered(const ZmodemOffer& offer);
  void replaceTool(const ToolCommand& command, const QString& folder);
  void greeted(const QByteArray& output);
  void settleResume();
  void forwardOutput();
  void onStderr();
  void toldProgress(const QString& name, qint64 bytes);
  void showGone();
  void checkSilence();
  void onFinished(int exitCode, QProcess::ExitStatus status);
  void onError(QProcess::ProcessError error);
  void end(FileTransferOutcome outcome);
  void toTool(const QByteArray& bytes);
  void startTail();
  void tailEnded(const QByteArray& hosts);
  void endWhenSettled();
  void kill(TransferEnd why);
  FileTransferOutcome failedTool(int exitCode, QProcess::ExitStatus status) const;

  FileTransferJob job_;
  Clock& clock_;
  LrzszLine line_;
  std::unique_ptr<QProcess> process_;
  ToolReport report_;
  UploadTally tally_;
  std::unique_ptr<ReceivingFolder> folder_;
  // A ZMODEM download's offers, and the file each tool is given.
  std::optional<ZmodemOffers> offers_;
  std::optional<ZmodemOffer> lastOffer_;
  std::optional<ZmodemOffer> currentOffer_;
  std::unique_ptr<ZmodemResume> resume_;
  QList<ResumedFile> resumed_;
  QString resumePartial_;
  // The tool that takes over from another: its opening bytes, left out until
  // they have all come, and what the host sent meanwhile.
  bool greeting_ = false;
  QByteArray greetingBytes_;
  QByteArray frameForTool_;
  QByteArray heldForTool_;
  LineProgress lineProgress_;
  ClockTimer gonePoll_;
  ClockTimer silence_;
  qint64 heardAt_ = 0;
  std::optional<ZmodemEnd> sessionEnd_;
  std::optional<ZmodemCancel> hostCancel_;
  bool hostCancelled_ = false;
  bool sessionOver_ = false;
  QByteArray after_;
  QString current_;
  qint64 currentTotal_ = -1;
  std::optional<TransferEnd> stopped_;
  std::optional<TransferEnd> lineGone_;
  bool running_ = false;
  std::optional<TransferTail> tail_;
  ClockTimer tailTimer_;
  // The tool has ended so; the run ends once the tail has too.
  std::optional<FileTransferOutcome> toolEnded_;
};
