#include "terminal/lrzsz_run.h"

#include "terminal/line_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <utility>

namespace {

constexpr int kQuitWaitMs = 2000;

bool isDownload(const FileTransferJob& job) { return job.direction == FileDirection::Download; }

QSet<QString> filesIn(const QString& folder) {
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  return {names.cbegin(), names.cend()};
}

// The first of "name", "name.1", "name.2" ... that is free in `folder`.
QString freeName(const QDir& folder, const QString& name) {
  QString candidate = name;
  for (int n = 1; folder.exists(candidate); ++n) candidate = QStringLiteral("%1.%2").arg(name).arg(n);
  return candidate;
}

// A name the host chose may hold control characters, which the tool writes
// as they came; the user gets the file under a name that can be typed and shown.
QString printableName(const QString& name) {
  QString printable = name;
  std::replace_if(
      printable.begin(), printable.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; },
      QLatin1Char('_'));
  return printable;
}

}  // namespace

LrzszRun::LrzszRun(FileTransferJob job, std::function<void(const QByteArray&)> write, Clock& clock,
                   TextEncoding hostText, QObject* parent)
    : QObject(parent),
      job_(std::move(job)),
      write_(std::move(write)),
      clock_(clock),
      hostText_(hostText),
      tailTimer_(clock) {
  tailTimer_.setSingleShot(true);
  connect(&tailTimer_, &ClockTimer::timeout, this, [this] {
    if (tail_ && tail_->over(clock_.elapsedMs())) return tailEnded(tail_->textAtTheEnd());
    if (tail_) tailTimer_.startAt(tail_->nextDeadline());
  });
  if (job_.protocol == FileProtocol::Zmodem) sessionEnd_.emplace(job_.direction);
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  connect(&process_, &QProcess::readyReadStandardOutput, this,
          [this] { write_(process_.readAllStandardOutput()); });
  connect(&process_, &QProcess::readyReadStandardError, this, &LrzszRun::onStderr);
  connect(&process_, &QProcess::finished, this, &LrzszRun::onFinished);
  connect(&process_, &QProcess::errorOccurred, this, &LrzszRun::onError);
}

LrzszRun::~LrzszRun() {
  if (!running_) return;
  process_.disconnect(this);
  process_.kill();
  process_.waitForFinished(kQuitWaitMs);
  running_ = false;
  FileTransferOutcome outcome;
  if (isDownload(job_)) settleDownload(outcome, false);
}

QByteArray LrzszRun::cancelSequence() { return QByteArray(8, '\x18') + QByteArray(8, '\b'); }

void LrzszRun::start() {
  // A tool that has ended leaves a pipe whose next write would end the
  // program with SIGPIPE; the write fails instead, and the tool's end is reported.
  static const bool pipesQuiet = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  Q_UNUSED(pipesQuiet);
  const ToolCommand command = lrzszCommand(job_);
  if (isDownload(job_)) {
    process_.setWorkingDirectory(job_.folder);
    before_ = filesIn(job_.folder);
    if (job_.protocol == FileProtocol::Xmodem && !job_.files.isEmpty()) current_ = job_.files.first();
  }
  qCDebug(lcLine) << "file transfer starts:" << command.program << command.arguments;
  running_ = true;
  process_.start(command.program, command.arguments);
}

void LrzszRun::feed(const QByteArray& bytes) {
  if (!running_) return;
  if (tail_) {
    if (const std::optional<QByteArray> hosts = tail_->feed(bytes, clock_.elapsedMs()))
      return tailEnded(*hosts);
    tailTimer_.startAt(tail_->nextDeadline());
    return;
  }
  if (sessionOver_) {
    after_ += bytes;
    return;
  }
  qsizetype given = bytes.size();
  if (sessionEnd_) {
    if (const std::optional<qsizetype> over = sessionEnd_->feed(bytes)) {
      given = *over;
      sessionOver_ = true;
      after_ += bytes.mid(given);
    }
  }
  toTool(bytes.left(given));
  // The sender's "OO" may have gone astray; without it rz would wait for it
  // through its timeouts while the host's prompt waits behind.
  if (sessionOver_ && job_.direction == FileDirection::Download) toTool("OO");
}

void LrzszRun::toTool(const QByteArray& bytes) {
  if (process_.state() == QProcess::Running && !bytes.isEmpty()) process_.write(bytes);
}

void LrzszRun::cancel() {
  if (!running_ || tail_) return;
  write_(cancelSequence());
  startTail();
  kill(QStringLiteral("転送を中止しました。"));
}

// What the far end had sent before it noticed the end belongs to the transfer
// still; the tail decides when the host's own text is back.
void LrzszRun::startTail() {
  if (tail_ || sessionOver_) return;
  tail_.emplace(clock_.elapsedMs(), hostText_);
  tailTimer_.startAt(tail_->nextDeadline());
}

void LrzszRun::tailEnded(const QByteArray& hosts) {
  tailTimer_.stop();
  tail_.reset();
  after_ += hosts;
  sessionOver_ = true;
  endWhenSettled();
}

void LrzszRun::endWhenSettled() {
  if (toolEnded_ && !tail_) end(*toolEnded_);
}

// A line that goes after the host ended its ZMODEM session takes nothing the
// tool still needs: it finishes what it holds, and only one that does not
// end in time is stopped.
void LrzszRun::stop(const QString& why) {
  if (tail_) {
    tailTimer_.stop();
    tail_.reset();
    if (toolEnded_) return end(*toolEnded_);
  }
  if (!sessionOver_) return kill(why);
  if (!running_ || !lineGone_.isEmpty()) return;
  lineGone_ = why;
  QTimer::singleShot(kQuitWaitMs, this, [this] { kill(lineGone_); });
}

void LrzszRun::kill(const QString& why) {
  if (!running_ || !stopReason_.isEmpty()) return;
  stopReason_ = why;
  if (process_.state() == QProcess::NotRunning) return end(why);
  process_.kill();
}

void LrzszRun::onStderr() {
  for (const tool_report::Event& event : report_.feed(process_.readAllStandardError())) {
    if (const auto* started = std::get_if<tool_report::FileStarted>(&event)) {
      current_ = started->name;
      currentTotal_ = -1;
      Q_EMIT progress(QFileInfo(current_).fileName(), 0, -1);
    } else if (const auto* counted = std::get_if<tool_report::Bytes>(&event)) {
      if (counted->total >= 0) currentTotal_ = counted->total;
      Q_EMIT progress(QFileInfo(current_).fileName(), counted->bytes, currentTotal_);
    }
  }
}

void LrzszRun::onError(QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart || !running_) return;
  tail_.reset();
  end(QStringLiteral("%1 を起動できません: %2").arg(process_.program(), process_.errorString()));
}

// What the tool wrote last still goes to the host: its final "OO" closes the session there.
void LrzszRun::onFinished(int exitCode, QProcess::ExitStatus status) {
  const QByteArray rest = process_.readAllStandardOutput();
  if (!rest.isEmpty() && stopReason_.isEmpty()) write_(rest);
  onStderr();
  const bool well = status == QProcess::NormalExit && exitCode == 0;
  // A tool that gave up mid-transfer has sent the far end its cancel.
  if (!well && lineGone_.isEmpty() && stopReason_.isEmpty()) startTail();
  toolEnded_ = toolReason(exitCode, status);
  endWhenSettled();
}

QString LrzszRun::toolReason(int exitCode, QProcess::ExitStatus status) const {
  if (!stopReason_.isEmpty()) return stopReason_;
  if (status == QProcess::NormalExit && exitCode == 0) return QString();
  if (!lineGone_.isEmpty()) return lineGone_;
  const QString words = report_.lastWords();
  const QString exit = status == QProcess::CrashExit
                           ? QStringLiteral("%1 が異常終了しました").arg(process_.program())
                           : QStringLiteral("%1 の終了コード %2").arg(process_.program()).arg(exitCode);
  return words.isEmpty() ? exit + QStringLiteral("。") : QStringLiteral("%1\n（%2）").arg(words, exit);
}

void LrzszRun::end(QString reason) {
  if (!running_) return;
  running_ = false;
  FileTransferOutcome outcome;
  outcome.ok = reason.isEmpty();
  outcome.job = job_;
  outcome.reason = std::move(reason);
  if (isDownload(job_)) settleDownload(outcome, outcome.ok);
  const QPointer<LrzszRun> alive(this);
  if (!after_.isEmpty()) Q_EMIT afterEnd(std::exchange(after_, {}));
  if (!alive) return;
  qCDebug(lcLine) << "file transfer ended:" << (outcome.ok ? "well" : "failed") << outcome.saved.size()
                  << "saved";
  Q_EMIT finished(outcome);
}

QSet<QString> LrzszRun::newFiles() const { return filesIn(job_.folder) - before_; }

// Only files that appeared in the folder during the run are the host's; the
// one under way when a transfer failed is its part, not the file.
void LrzszRun::settleDownload(FileTransferOutcome& outcome, bool whole) {
  const QDir folder(job_.folder);
  QStringList names = newFiles().values();
  names.sort();
  const QString unfinished = whole ? QString() : QFileInfo(current_).fileName();
  for (const QString& name : std::as_const(names)) {
    if (name == unfinished) {
      const QString part = freeName(folder, printableName(name) + QStringLiteral(".part"));
      outcome.partial = QFile::rename(folder.filePath(name), folder.filePath(part)) ? folder.filePath(part)
                                                                                    : folder.filePath(name);
      continue;
    }
    QString kept = name;
    const QString printable = printableName(name);
    if (printable != name) {
      const QString free = freeName(folder, printable);
      if (QFile::rename(folder.filePath(name), folder.filePath(free))) kept = free;
    }
    outcome.saved << folder.filePath(kept);
  }
}
