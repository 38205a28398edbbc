#include "terminal/bplus_run.h"

#include "core/bplus/bplus_log.h"
#include "core/bplus/file_names.h"
#include "core/clock.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace {

// A finished download never replaces a file the user already has: it takes
// the first free name of "name", "name (2)", "name (3)" ...
QString freeName(const QDir& folder, const QString& name) {
  if (!folder.exists(name)) return name;
  const QFileInfo info(name);
  const QString stem = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    if (!folder.exists(candidate)) return candidate;
  }
}

// For the user: why a download of the wrong size was not saved, and where its data is.
QString wrongSizeText(const bplus::WrongSize& size, const QString& partial) {
  if (size.partialDiscarded)
    return QStringLiteral(
               "ホストが知らせた大きさ（%1 バイト）と前回途中まで受信した %2（%3 バイト）が合わないため、"
               "途中までのファイルを消しました。もう一度ダウンロードすると最初から受信します。")
        .arg(size.announced)
        .arg(partial)
        .arg(size.received);
  return QStringLiteral(
             "受信した大きさ（%1 バイト）がホストの知らせた大きさ（%2 バイト）と違うため、"
             "ファイルにしませんでした。受信したデータは %3 にあります。")
      .arg(size.received)
      .arg(size.announced)
      .arg(partial);
}

bplus::ResponderOptions sendingOnly(const QString& chosenUpload) {
  bplus::ResponderOptions options;
  options.chosenUpload = chosenUpload;
  return options;
}

}  // namespace

BPlusRun::BPlusRun(Setup setup, Clock& clock, std::function<void(const QByteArray&)> write, QObject* parent)
    : LineTransfer(parent),
      setup_(std::move(setup)),
      clock_(clock),
      write_(std::move(write)),
      responder_(*this, sendingOnly(setup_.chosenUpload), clock.elapsedMs()),
      timer_(clock),
      fileName_(setup_.chosenUpload),
      shownName_(QFileInfo(setup_.chosenUpload).fileName()) {
  connect(&timer_, &ClockTimer::timeout, this, &BPlusRun::onTimer);
}

BPlusRun::~BPlusRun() = default;

void BPlusRun::start() {
  qCDebug(lcBPlus) << (setup_.chosenUpload.isEmpty() ? "receive starts" : "send starts");
  perform(responder_.start());
}

void BPlusRun::feed(const QByteArray& bytes) {
  if (!ended_) perform(responder_.feed(bytes, clock_.elapsedMs()));
}

void BPlusRun::stop(bplus::Responder::Stop why) {
  if (!ended_) perform(responder_.stop(why, clock_.elapsedMs()));
}

void BPlusRun::onTimer() {
  if (!ended_) perform(responder_.tick(clock_.elapsedMs()));
}

void BPlusRun::armTimer() { timer_.startAt(ended_ ? std::nullopt : responder_.nextDeadline()); }

void BPlusRun::perform(const bplus::Actions& actions) {
  const QPointer<BPlusRun> alive(this);
  for (const bplus::Action& action : actions) {
    if (!performOne(action) || !alive) return;
    if (ended_) break;
  }
  armTimer();
}

// False when this object may be gone (a handler of `finished` deleted it).
bool BPlusRun::performOne(const bplus::Action& action) {
  const QPointer<BPlusRun> alive(this);
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, bplus::SendBytes>) {
          write_(a.bytes);
        } else if constexpr (std::is_same_v<A, bplus::OpenDownload>) {
          openDownload(a);
        } else if constexpr (std::is_same_v<A, bplus::WriteData>) {
          if (download_.write(a.bytes) != a.bytes.size() || !download_.flush())
            failLocally(QStringLiteral("%1 に書き込めませんでした。").arg(download_.fileName()));
        } else if constexpr (std::is_same_v<A, bplus::FinishDownload>) {
          finishDownload(a.name);
        } else if constexpr (std::is_same_v<A, bplus::AfterSession>) {
          Q_EMIT afterEnd(a.bytes);
        } else if constexpr (std::is_same_v<A, bplus::KeepPartial>) {
          download_.close();
        } else if constexpr (std::is_same_v<A, bplus::DiscardPartial>) {
          download_.close();
          QFile::remove(inFolder(bplus::partialFileName(a.name)));
        } else if constexpr (std::is_same_v<A, bplus::Progress>) {
          Q_EMIT progress(shownName_, a.bytes, a.total.value_or(-1));
        } else if constexpr (std::is_same_v<A, bplus::Finished>) {
          ended_ = true;
          upload_.close();
          qCDebug(lcBPlus) << "transfer ended well";
          Q_EMIT finished(End::Done);
        } else if constexpr (std::is_same_v<A, bplus::Failed>) {
          if (a.wrongSize && fileProblem_.isEmpty()) fileProblem_ = wrongSizeText(*a.wrongSize, fileName_);
          ended_ = true;
          failure_ = a;
          download_.close();
          upload_.close();
          Q_EMIT finished(End::Failed);
        }
      },
      action);
  return !alive.isNull();
}

// Only ever in the download folder: a transfer without one writes nothing.
void BPlusRun::openDownload(const bplus::OpenDownload& open) {
  if (setup_.folder.isEmpty()) return failLocally(QStringLiteral("ダウンロード先のフォルダがありません。"));
  download_.setFileName(inFolder(bplus::partialFileName(open.name)));
  fileName_ = download_.fileName();
  shownName_ = open.name;
  const bool fresh = open.resumeFrom == 0;
  if (!download_.open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite) ||
      (!fresh && (!download_.resize(open.resumeFrom) || !download_.seek(open.resumeFrom))))
    failLocally(QStringLiteral("%1 を書き込めません。").arg(download_.fileName()));
}

// The host has its acknowledgement already; if the data cannot be closed or
// given its name, the transfer still fails, and says where the data is.
void BPlusRun::finishDownload(const QString& name) {
  const QString partial = download_.fileName();
  download_.close();
  if (download_.error() != QFileDevice::NoError)
    return failLocally(QStringLiteral("%1 に書き込めませんでした。").arg(partial));
  const QDir folder(setup_.folder);
  const QString target = folder.filePath(freeName(folder, name));
  if (!QFile::rename(partial, target))
    return failLocally(
        QStringLiteral("%1 を %2 にできませんでした。データは %1 にあります。").arg(partial, target));
  fileName_ = target;
}

// A file that cannot be written ends the transfer as the user's abort would:
// the host is told, the partial data is kept. After the session's end only
// the report of success turns into one of failure.
void BPlusRun::failLocally(const QString& reason) {
  if (ended_) return;
  fileProblem_ = reason;
  qCDebug(lcBPlus) << "a file of ours failed:" << reason;
  const bplus::Failed failed{
      .code = bplus::FailCode::FileProblem, .reason = reason, .wrongSize = std::nullopt};
  if (!responder_.running()) return perform({failed});
  bplus::Actions actions = responder_.stop(bplus::Responder::Stop::UserAbort, clock_.elapsedMs());
  for (bplus::Action& action : actions)
    if (auto* stopped = std::get_if<bplus::Failed>(&action)) *stopped = failed;
  perform(actions);
}

QString BPlusRun::inFolder(const QString& name) const { return QDir(setup_.folder).filePath(name); }

// Only a regular file holds a partial download: reading a device of that name would never end.
QByteArray BPlusRun::partialDownload(const QString& name) {
  QFile partial;
  if (setup_.folder.isEmpty() || !openRegularFile(partial, inFolder(bplus::partialFileName(name))).isEmpty())
    return {};
  return partial.readAll();
}

// A named pipe or a device would hold the program in its open, or never end.
std::optional<qint64> BPlusRun::openUpload(const QString& path) {
  if (path != setup_.chosenUpload) return std::nullopt;
  if (!openRegularFile(upload_, path).isEmpty()) return std::nullopt;
  return upload_.size();
}

std::optional<QByteArray> BPlusRun::readUpload(qsizetype maxBytes) {
  QByteArray bytes = upload_.read(maxBytes);
  if (bytes.isEmpty() && upload_.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}
