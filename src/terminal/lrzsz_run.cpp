#include "terminal/lrzsz_run.h"

#include "terminal/line_log.h"
#include "terminal/partial_offer.h"
#include "terminal/receiving_folder.h"
#include "terminal/zmodem_resume.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

#include <csignal>
#include <utility>

namespace {

constexpr int kQuitWaitMs = 2000;
// How often progress held back behind the line is looked at again.
constexpr qint64 kGonePollMs = 200;

bool isDownload(const FileTransferJob& job) { return job.direction == FileDirection::Download; }

LineTransfer::End endOf(TransferEnd end) {
  switch (end) {
    case TransferEnd::Done:
      return LineTransfer::End::Done;
    case TransferEnd::Cancelled:
      return LineTransfer::End::Cancelled;
    case TransferEnd::CarrierLost:
    case TransferEnd::PortClosed:
      return LineTransfer::End::LineGone;
    default:
      return LineTransfer::End::Failed;
  }
}

}  // namespace

LrzszRun::LrzszRun(FileTransferJob job, Clock& clock, LrzszLine line, QObject* parent)
    : LineTransfer(parent),
      job_(std::move(job)),
      clock_(clock),
      line_(std::move(line)),
      tally_(job_),
      gonePoll_(clock),
      silence_(clock),
      tailTimer_(clock),
      farEndQuiet_(clock) {
  farEndQuiet_.setSingleShot(true);
  connect(&farEndQuiet_, &ClockTimer::timeout, this, [this] {
    sessionOver_ = true;
    endWhenSettled();
  });
  tailTimer_.setSingleShot(true);
  connect(&tailTimer_, &ClockTimer::timeout, this, [this] {
    if (!tail_) return;
    if (tail_->over(clock_.elapsedMs())) return tailEnded(tail_->textAtTheEnd());
    tailTimer_.startAt(tail_->nextDeadline());
  });
  if (job_.protocol == FileProtocol::Zmodem) {
    sessionEnd_.emplace(job_.direction);
    hostCancel_.emplace();
    // The tool's own ZFIN, as a receiver's, in what it sends.
    if (isDownload(job_)) {
      toolFin_.emplace(FileDirection::Upload);
      offers_.emplace();
    }
  }
  gonePoll_.setSingleShot(true);
  connect(&gonePoll_, &ClockTimer::timeout, this, &LrzszRun::showGone);
  silence_.setSingleShot(true);
  connect(&silence_, &ClockTimer::timeout, this, &LrzszRun::checkSilence);
}

LrzszRun::~LrzszRun() {
  if (!running_) return;
  process_->disconnect(this);
  process_->kill();
  process_->waitForFinished(kQuitWaitMs);
  running_ = false;
  FileTransferOutcome outcome;
  settleResume();
  if (folder_) folder_->settle(false, outcome);
  if (!outcome.partial.isEmpty() && currentOffer_) recordOffer(outcome.partial, *currentOffer_);
}

QByteArray LrzszRun::cancelSequence() { return QByteArray(8, '\x18') + QByteArray(8, '\b'); }

void LrzszRun::start() {
  // A tool that has ended leaves a pipe whose next write would end the
  // program with SIGPIPE; the write fails instead, and the tool's end is reported.
  static const bool pipesQuiet = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  Q_UNUSED(pipesQuiet);
  if (isDownload(job_)) {
    folder_ = std::make_unique<ReceivingFolder>(job_.folder);
    if (job_.protocol == FileProtocol::Xmodem && !job_.files.isEmpty()) {
      current_ = job_.files.first();
      folder_->fileStarted(current_);
    }
    heardAt_ = clock_.elapsedMs();
    silence_.start(kHostSilenceMs);
  }
  running_ = true;
  startTool(lrzszCommand(job_, line_.bytesPerSecond), isDownload(job_) ? job_.folder : QString());
}

// A tool handed over from may be the one whose signal runs this: it goes from the event loop.
void LrzszRun::startTool(const ToolCommand& command, const QString& folder) {
  if (process_) process_.release()->deleteLater();
  if (input_) input_.release()->deleteLater();
  process_ = std::make_unique<QProcess>();
  input_ = std::make_unique<ToolInput>();
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  // The tool's report is read for names, counts and the system's words, whatever the user's language.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  environment.remove(QStringLiteral("LANGUAGE"));
  process_->setProcessEnvironment(environment);
  if (!folder.isEmpty()) process_->setWorkingDirectory(folder);
  connect(process_.get(), &QProcess::readyReadStandardOutput, this, &LrzszRun::forwardOutput);
  connect(process_.get(), &QProcess::readyReadStandardError, this, &LrzszRun::onStderr);
  connect(process_.get(), &QProcess::finished, this, &LrzszRun::onFinished);
  connect(process_.get(), &QProcess::errorOccurred, this, &LrzszRun::onError);
  connect(input_.get(), &ToolInput::tookMore, this, &LrzszRun::roomMade);
  qCDebug(lcLine) << "file transfer starts:" << command.program << command.arguments << "in" << folder;
  const int toolEnd = input_->toolEnd();
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setChildProcessModifier([toolEnd] { ::dup2(toolEnd, STDIN_FILENO); });
  process_->start(command.program, command.arguments);
  input_->toolStarted();
}

void LrzszRun::feed(const QByteArray& bytes) {
  if (!running_) return;
  heardAt_ = clock_.elapsedMs();
  if (tail_) {
    if (const std::optional<QByteArray> hosts = tail_->feed(bytes, clock_.elapsedMs()))
      return tailEnded(*hosts);
    tailTimer_.startAt(tail_->nextDeadline());
    return;
  }
  if (folder_) folder_->keepPart();
  if (sessionOver_) {
    after_ += bytes;
    return;
  }
  if (hostCancel_ && hostCancel_->feed(bytes)) hostCancelled_ = true;
  qsizetype given = bytes.size();
  if (sessionEnd_) {
    if (const std::optional<qsizetype> over = sessionEnd_->feed(bytes)) {
      given = *over;
      sessionOver_ = true;
      after_ += bytes.mid(given);
    }
  }
  passOn(bytes.left(given));
  if (toolEnded_) endWhenSettled();
}

bool LrzszRun::awaitingFarEnd() const {
  return isDownload(job_) && sessionEnd_ && sessionEnd_->finSeen() && !sessionOver_;
}

qint64 LrzszRun::room() const {
  if (!running_ || tail_) return kMostWaiting;
  if (sessionOver_) return kMostWaiting - after_.size();
  return kMostWaiting - input_->waiting() - heldForTool_.size();
}

void LrzszRun::lineGone(Loss why) {
  stop(why == Loss::CarrierLost ? TransferEnd::CarrierLost : TransferEnd::PortClosed);
}

// The pipe is there from the start: what comes while the tool starts waits in it.
void LrzszRun::toTool(const QByteArray& bytes) {
  if (process_->state() != QProcess::NotRunning) input_->write(bytes);
}

// An offer the tool now running is not to take never reaches it whole: the
// bytes before the offer go to it, the offer itself to the next tool.
void LrzszRun::passOn(QByteArray bytes) {
  while (!bytes.isEmpty()) {
    if (greeting_) {
      heldForTool_ += bytes;
      return;
    }
    qsizetype used = bytes.size();
    const std::optional<ZmodemOffers::Found> found = offers_ ? offers_->feed(bytes, &used) : std::nullopt;
    if (!found) return toTool(bytes);
    const qsizetype frameAt = std::max<qsizetype>(0, used - found->frame.size());
    toTool(bytes.left(frameAt));
    if (offered(found->offer))
      frameForTool_ = found->frame;
    else
      toTool(bytes.mid(frameAt, used - frameAt));
    bytes = bytes.mid(used);
  }
}

// True when the offer goes to a tool started for it: one that goes on from a
// partial file of it, or, after such a one, the usual rz again.
bool LrzszRun::offered(const ZmodemOffer& offer) {
  lastOffer_ = offer;
  if (stopped_) return false;
  std::unique_ptr<ZmodemResume> resume = ZmodemResume::begin(job_.folder, offer);
  if (!resume && !resume_) return false;
  qCDebug(lcLine) << "file transfer: the offer of" << offer.name << (resume ? "resumes" : "ends a resume");
  // The file the usual rz had before is whole: the host offers the next only then.
  if (!resume_ && folder_) folder_->fileStarted({});
  settleResume();
  const ToolCommand command = resume ? lrzszResumeCommand() : lrzszCommand(job_, line_.bytesPerSecond);
  const QString folder = resume ? resume->folder() : job_.folder;
  resume_ = std::move(resume);
  replaceTool(command, folder);
  return true;
}

// The tool handing over is idle between files, waiting for the offer it is
// not given; killed, it sends the host nothing more.
void LrzszRun::replaceTool(const ToolCommand& command, const QString& folder) {
  process_->disconnect(this);
  input_->disconnect(this);
  process_->kill();
  process_->waitForFinished(kQuitWaitMs);
  report_ = ToolReport();
  greeting_ = true;
  greetingBytes_.clear();
  heldForTool_.clear();
  startTool(command, folder);
}

void LrzszRun::greeted(const QByteArray& output) {
  greetingBytes_ += output;
  const std::optional<qsizetype> end = endOfFirstHexHeader(greetingBytes_);
  if (!end) return;
  greeting_ = false;
  const QByteArray after = greetingBytes_.mid(*end);
  greetingBytes_.clear();
  if (!after.isEmpty()) {
    line_.write(after);
    giveClosing(after);
  }
  toTool(std::exchange(frameForTool_, {}));
  passOn(std::exchange(heldForTool_, {}));
}

void LrzszRun::settleResume() {
  if (!resume_) return;
  FileTransferOutcome settled;
  resume_->settle(settled);
  resumed_ += settled.resumed;
  resumePartial_ = settled.partial;
  resume_.reset();
}

void LrzszRun::cancel() {
  if (!running_ || stopped_) return;
  line_.write(cancelSequence());
  startTail();
  kill(TransferEnd::Cancelled);
}

// What the far end had sent before it noticed the end belongs to the transfer
// still; the tail says when the host's own text is back. After the host's
// own cancel there is none left.
void LrzszRun::startTail() {
  if (tail_ || sessionOver_ || hostCancelled_) return;
  tail_.emplace(clock_.elapsedMs(), line_.hostText);
  tailTimer_.startAt(tail_->nextDeadline());
}

void LrzszRun::tailEnded(const QByteArray& hosts) {
  tailTimer_.stop();
  tail_.reset();
  after_ += hosts;
  sessionOver_ = true;
  endWhenSettled();
}

// A tool that has finished the session waits for what the sender sends after
// its ZFIN, which tells where the host's text begins, or for a quiet line.
void LrzszRun::endWhenSettled() {
  if (!toolEnded_ || tail_) return;
  if (awaitingFarEnd()) return farEndQuiet_.start(kFarEndQuietMs);
  end(*std::exchange(toolEnded_, std::nullopt));
}

// A line that goes after the host ended its ZMODEM session takes nothing the
// tool still needs: it finishes what it holds, and only one that does not
// end in time is stopped.
void LrzszRun::stop(TransferEnd why) {
  if (tail_) {
    tailTimer_.stop();
    tail_.reset();
    if (toolEnded_) return endWhenSettled();
  }
  if (!sessionOver_) return kill(why);
  if (!running_ || lineGone_) return;
  lineGone_ = why;
  QTimer::singleShot(kQuitWaitMs, this, [this] { kill(*lineGone_); });
}

void LrzszRun::kill(TransferEnd why) {
  if (!running_ || stopped_) return;
  stopped_ = why;
  process_->kill();
}

// Once the tool is being stopped, nothing more of it reaches the host.
void LrzszRun::forwardOutput() {
  const QByteArray output = process_->readAllStandardOutput();
  if (output.isEmpty() || stopped_) return;
  if (greeting_) return greeted(output);
  lineProgress_.handed(output.size());
  line_.write(output);
  giveClosing(output);
}

// Once the sender's ZFIN has come the files are whole, and rz answers with
// its own: it is given the closing "OO" then, as the sender's may go astray
// (and rz would wait for it through its timeouts, the host's prompt waiting
// behind). Given earlier, rz would throw it away with what it had not read.
// The sender's own "OO" still ends the session on the line.
void LrzszRun::giveClosing(const QByteArray& output) {
  if (!toolFin_ || closingTold_ || !sessionEnd_ || !sessionEnd_->finSeen()) return;
  if (!toolFin_->feed(output)) return;
  closingTold_ = true;
  toTool("OO");
}

// What the tool wrote before its report goes to the line first: a file's
// counts are measured from what the tool had handed over when it began it.
void LrzszRun::onStderr() {
  forwardOutput();
  for (const tool_report::Event& event : report_.feed(process_->readAllStandardError())) {
    if (!isDownload(job_)) tally_.feed(event);
    if (const auto* started = std::get_if<tool_report::FileStarted>(&event)) {
      current_ = started->name;
      currentTotal_ = -1;
      // A resumed file is ZmodemResume's; the folder keeps the usual rz's.
      if (folder_ && !resume_) {
        folder_->fileStarted(current_);
        currentOffer_ = lastOffer_;
      }
      lineProgress_.fileStarted();
      toldProgress(current_, 0);
    } else if (const auto* counted = std::get_if<tool_report::Bytes>(&event)) {
      if (counted->total >= 0) currentTotal_ = counted->total;
      toldProgress(current_, counted->bytes);
    }
  }
  if (folder_ && !resume_) folder_->keepPart();
}

// A receiving tool counts what has come; a sending one what it has handed over.
void LrzszRun::toldProgress(const QString& name, qint64 bytes) {
  const QString shown = QFileInfo(name).fileName();
  if (isDownload(job_)) return Q_EMIT progress(shown, bytes, currentTotal_);
  lineProgress_.report({.name = shown, .bytes = bytes, .total = currentTotal_});
  showGone();
}

void LrzszRun::showGone() {
  if (const std::optional<ToolProgress> gone = lineProgress_.caughtUp(line_.waitingToSend()))
    Q_EMIT progress(gone->name, gone->bytes, gone->total);
  if (!lineProgress_.behind() || !running_)
    gonePoll_.stop();
  else if (!gonePoll_.isActive())
    gonePoll_.start(kGonePollMs);
}

// The protocol's cancel goes to a host that may only be stuck, as rz itself
// sends it when it gives up.
void LrzszRun::checkSilence() {
  if (!running_ || sessionOver_ || stopped_) return;
  const qint64 quiet = clock_.elapsedMs() - heardAt_;
  if (quiet < kHostSilenceMs) return silence_.start(kHostSilenceMs - quiet);
  qCDebug(lcLine) << "file transfer: the host sent nothing for" << quiet << "ms";
  line_.write(cancelSequence());
  startTail();
  kill(TransferEnd::HostStopped);
}

void LrzszRun::onError(QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart || !running_) return;
  FileTransferOutcome outcome;
  outcome.end = TransferEnd::NoTool;
  outcome.reason = process_->errorString();
  end(std::move(outcome));
}

// What the tool wrote last still goes to the host: its final "OO" closes the
// session there. A tool that ended well has sent only what it reports sent.
void LrzszRun::onFinished(int exitCode, QProcess::ExitStatus status) {
  onStderr();
  FileTransferOutcome outcome;
  if (stopped_)
    outcome.end = *stopped_;
  else if (status == QProcess::NormalExit && exitCode == 0)
    outcome.end = isDownload(job_) || tally_.allSent() ? TransferEnd::Done : TransferEnd::NotAllSent;
  else if (lineGone_)
    outcome.end = *lineGone_;
  else
    outcome = failedTool(exitCode, status);
  // A tool that gave up mid-transfer has sent the far end its cancel.
  if (!outcome.ok() && !stopped_ && !lineGone_) startTail();
  toolEnded_ = std::move(outcome);
  endWhenSettled();
}

// rz aborts on a full disk after it has removed the file it could not write,
// and gives up at the host's cancel saying it removed its file (which
// ReceivingFolder has kept): what it said of the disk, and the host's cancel,
// tell the user more than its end does.
FileTransferOutcome LrzszRun::failedTool(int exitCode, QProcess::ExitStatus status) const {
  FileTransferOutcome outcome;
  switch (report_.diskTrouble()) {
    case tool_report::DiskTrouble::Full:
      outcome.end = TransferEnd::DiskFull;
      break;
    case tool_report::DiskTrouble::FileTooLarge:
      outcome.end = TransferEnd::FileTooLarge;
      break;
    case tool_report::DiskTrouble::None:
      outcome.end = hostCancelled_ ? TransferEnd::HostCancelled : TransferEnd::ToolFailed;
      break;
  }
  outcome.reason = report_.lastWords();
  if (status == QProcess::NormalExit) outcome.exitCode = exitCode;
  return outcome;
}

void LrzszRun::end(FileTransferOutcome outcome) {
  if (!running_) return;
  running_ = false;
  gonePoll_.stop();
  silence_.stop();
  tailTimer_.stop();
  farEndQuiet_.stop();
  tail_.reset();
  outcome.job = job_;
  outcome.program = process_->program();
  if (!isDownload(job_)) {
    outcome.sent = tally_.sent();
    outcome.skipped = tally_.skipped();
  }
  // A resumed file moves into the folder before the folder counts what came.
  const bool resuming = resume_ != nullptr;
  settleResume();
  if (folder_) folder_->settle(outcome.ok(), outcome);
  outcome.resumed = resumed_;
  if (resuming && !resumePartial_.isEmpty()) outcome.partial = resumePartial_;
  if (!resuming && !outcome.partial.isEmpty() && currentOffer_) recordOffer(outcome.partial, *currentOffer_);
  const QPointer<LrzszRun> alive(this);
  if (!after_.isEmpty()) Q_EMIT afterEnd(std::exchange(after_, {}));
  if (!alive) return;
  qCDebug(lcLine) << "file transfer ended:" << static_cast<int>(outcome.end) << outcome.saved.size()
                  << "saved" << outcome.sent.size() << "sent" << outcome.skipped.size() << "skipped";
  outcome_ = std::move(outcome);
  Q_EMIT finished(endOf(outcome_.end));
}
