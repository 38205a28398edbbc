#include "transfer/stsbar2.h"

#include "core/run_flags.h"
#include "core/whole_file.h"
#include "platform/dialogs.h"
#include "platform/window_placement.h"
#include "terminal/comm.h"
#include "terminal/key_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <filesystem>
#include <system_error>

namespace {

const Qt::WindowFlags kCloseBoxOnly =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// The layout in twips: one frame holding the count and its unit.
constexpr int kWidth = 3600;
constexpr int kHeight = 1080;

QString captureTitle() { return QStringLiteral("無手順受信"); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

std::filesystem::path fsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Copies through a file beside the target that replaces it only when complete,
// so a full disk leaves an existing file as it was.
QString copyReplacing(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) return source.errorString();
  const QString failure = saveWholeFile(to, [&source](QFileDevice& target) {
    for (;;) {
      const QByteArray piece = source.read(64 * 1024);
      if (source.error() != QFileDevice::NoError) return source.errorString();
      if (piece.isEmpty()) return QString();
      if (target.write(piece) != piece.size()) return target.errorString();
    }
  });
  if (!failure.isEmpty()) return failure;
  source.close();
  QFile::remove(from);
  return QString();
}

// Moves the file onto `to`, replacing a file there (the save dialog has asked);
// across file systems it is copied. Empty on success, else what went wrong.
QString moveReplacing(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(fsPath(from), fsPath(to), error);
  if (!error) return QString();
  if (error != std::errc::cross_device_link) return QString::fromStdString(error.message());
  return copyReplacing(from, to);
}

// Puts the capture where the next capture will not empty it; the temporary
// file itself when even that fails.
QString keepCapture(const QString& tempPath, const QString& logFolder) {
  const QString stem =
      QStringLiteral("capture-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QDir folder(logFolder);
  for (int n = 0; n < 100; ++n) {
    const QString name = stem + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".txt");
    const QString path = folder.filePath(name);
    if (!QFile::exists(path) && QFile::rename(tempPath, path)) return path;
  }
  return tempPath;
}

void store(const TextCaptureParts& parts, const QString& tempPath) {
  const QString filters[] = {QStringLiteral("ﾃｷｽﾄ文書 (*.txt)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")};
  const Dialogs::FileRequest request{.title = QStringLiteral("ファイル名を付けて保存(無手順受信)"),
                                     .folder = parts.downFolder,
                                     .fileName = QStringLiteral("無題"),
                                     .filters = {filters[0], filters[1]}};
  const std::optional<QString> path = parts.dialogs.saveFile(parts.parent, request);
  if (!path) {
    QFile::remove(tempPath);
    return;
  }
  const QString failure = moveReplacing(tempPath, *path);
  if (failure.isEmpty()) return;
  const QString kept = keepCapture(tempPath, parts.logFolder);
  parts.dialogs.message(parts.parent, Dialogs::Icon::Exclamation, captureTitle(),
                        QStringLiteral("受信した内容を「%1」に保存できませんでした。\n%2\n\n"
                                       "受信した内容は「%3」に残してあります。")
                            .arg(shown(*path), failure, shown(kept)),
                        Dialogs::Buttons::Ok);
}

}  // namespace

Stsbar2::Stsbar2(Comm& comm, QIODevice& file, QWidget* parent)
    : QDialog(parent, kCloseBoxOnly), comm_(comm), file_(file) {
  setObjectName(QStringLiteral("Stsbar2"));
  setWindowTitle(QStringLiteral("無手順受信中"));
  setModal(true);
  setFixedSize(twipsSize(kWidth, kHeight));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);

  auto* frame = new QGroupBox(QStringLiteral("只今の受信数"), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(twipsRect(120, 60, 3360, 900));
  count_ = new QLabel(frame);
  count_->setObjectName(QStringLiteral("Label1"));
  count_->setGeometry(twipsRect(240, 360, 2160, 300));
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* unit = new QLabel(QStringLiteral("Bytes"), frame);
  unit->setObjectName(QStringLiteral("Label2"));
  unit->setGeometry(twipsRect(2520, 360, 720, 300));
}

void Stsbar2::append(const QByteArray& bytes) {
  if (file_.write(bytes) != bytes.size()) writeFailed_ = true;
  // Flushed at once: a capture interrupted by a crash keeps what had arrived.
  if (auto* file = qobject_cast<QFileDevice*>(&file_); file && !file->flush()) writeFailed_ = true;
}

void Stsbar2::showCount(qint64 bytes) { count_->setText(QString::number(bytes)); }

// Every key is the host's, Escape and Enter included: nothing here closes the window but its close box.
void Stsbar2::keyPressEvent(QKeyEvent* event) {
  const QByteArray bytes =
      keyBytes(event->key(), event->modifiers(), event->text(), keyTargetOf(comm_.terminal().state()));
  if (bytes.isEmpty()) {
    event->ignore();
    return;
  }
  comm_.SendBytes(bytes);
}

void Stsbar2::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) comm_.SendText(event->commitString());
  event->accept();
}

QVariant Stsbar2::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  return QDialog::inputMethodQuery(query);
}

// Tab goes to the host as well.
bool Stsbar2::focusNextPrevChild(bool) { return false; }

void runTextCapture(const TextCaptureParts& parts) {
  const QString tempPath = QDir(parts.logFolder).filePath(QStringLiteral("temp.txt"));
  QFile temp(tempPath);
  if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    parts.dialogs.message(parts.parent, Dialogs::Icon::Exclamation, captureTitle(),
                          QStringLiteral("受信した内容を書き込むファイル「%1」を作れませんでした。\n%2")
                              .arg(shown(tempPath), temp.errorString()),
                          Dialogs::Buttons::Ok);
    return;
  }
  parts.transferMode = run_flag::kCapturing.toString();
  parts.capturedBytes = 0;

  // The main window may go away while the capture runs (the program is quitting):
  // then nothing of it is touched, and what was captured stays in the temporary file.
  const QPointer<Stsbar2> window = new Stsbar2(parts.comm, temp, parts.parent);
  parts.setRunningCapture(window);
  execCentred(*window);
  if (!window) return;
  temp.close();
  parts.setRunningCapture(nullptr);
  const bool incomplete = window->writeFailed();
  delete window;
  // A B Plus receive that took over owns the flag now.
  if (run_flag::capturing(parts.transferMode)) parts.transferMode.clear();

  if (incomplete) {
    parts.dialogs.message(parts.parent, Dialogs::Icon::Exclamation, captureTitle(),
                          QStringLiteral("受信した内容の一部をファイルに書き込めませんでした。\n"
                                         "保存されるのは書き込めた分だけです。"),
                          Dialogs::Buttons::Ok);
  }
  store(parts, tempPath);
}
