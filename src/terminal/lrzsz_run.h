#pragma once

#include "core/clock.h"
#include "core/line_progress.h"
#include "core/lrzsz.h"
#include "core/transfer_tail.h"
#include "core/zmodem_offer.h"
#include "terminal/line_transfer.h"
#include "terminal/tool_input.h"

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
class LrzszRun : public LineTransfer {
  Q_OBJECT

 public:
  // Longer than rz's own wait for a sender that went quiet (ten seconds, then
  // it asks again): the host has let two such calls go unanswered.
  static constexpr qint64 kHostSilenceMs = 30000;
  // What may wait for the tool to read it, or for the tool to end after the
  // session (the host's text after it); the line is read no further ahead.
  static constexpr qint64 kMostWaiting = 256 * 1024;

  LrzszRun(FileTransferJob job, Clock& clock, LrzszLine line, QObject* parent = nullptr);
  // A tool still running is killed: the program is quitting.
  ~LrzszRun() override;

  void start() override;
  bool running() const override { return running_; }
  void feed(const QByteArray& bytes) override;
  qint64 room() const override;
  // The user's cancel: the protocol's cancel to the host, then the tool ends.
  void cancel() override;
  // The tool ends, and the line's loss is the outcome.
  void lineGone(Loss why) override;
  bool holdsOtherText() const override { return true; }
  // How the run ended, once it has.
  const FileTransferOutcome& outcome() const { return outcome_; }

  // The cancel lrzsz itself sends: eight CAN, then as many backspaces to wipe them from a shell's line.
  static QByteArray cancelSequence();

 private:
  void stop(TransferEnd why);
  void startTool(const ToolCommand& command, const QString& folder);
  void passOn(QByteArray bytes);
  bool offered(const ZmodemOffer& offer);
  void replaceTool(const ToolCommand& command, const QString& folder);
  void greeted(const QByteArray& output);
  void settleResume();
  void forwardOutput();
  void giveClosing(const QByteArray& output);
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
  bool awaitingFarEnd() const;
  void kill(TransferEnd why);
  FileTransferOutcome failedTool(int exitCode, QProcess::ExitStatus status) const;

  FileTransferJob job_;
  Clock& clock_;
  LrzszLine line_;
  // The tool now given the line, and its standard input.
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<ToolInput> input_;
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
  std::optional<ZmodemEnd> toolFin_;
  bool closingTold_ = false;
  // A sender that goes quiet after its ZFIN has handed the line back.
  static constexpr int kFarEndQuietMs = 1000;
  ClockTimer farEndQuiet_;
  FileTransferOutcome outcome_;
};
