#include "transfer/file_transfer_commands.h"

#include "platform/dialogs.h"
#include "terminal/lrzsz_run.h"
#include "transfer/file_transfer_dialog.h"
#include "transfer/file_transfer_text.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kTitle = QStringLiteral("ZMODEM/YMODEM/XMODEM");

QStringList fileNames(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  return names;
}

}  // namespace

FileTransferCommands::FileTransferCommands(FileTransferParts parts, QObject* parent)
    : QObject(parent), p_(std::move(parts)) {
  connect(&p_.comm, &Comm::zmodemHeard, this, &FileTransferCommands::heard);
  connect(&p_.comm, &Comm::fileTransferEnded, this, &FileTransferCommands::ended);
}

bool FileTransferCommands::toolsPresent(bool quietly) {
  if (!QStandardPaths::findExecutable(QStringLiteral("rz")).isEmpty() &&
      !QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty())
    return true;
  if (quietly && std::exchange(missingTold_, true)) return false;
  tell(
      QStringLiteral("lrzsz がありません。ZMODEM/YMODEM/XMODEM を使うには、"
                     "インストールしてください:\nsudo apt install lrzsz"));
  return false;
}

// The box waits for the user; whatever told of it (the line's data, the
// tool's end) is not kept waiting.
void FileTransferCommands::tell(const QString& text) {
  QTimer::singleShot(0, this, [this, text] {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, kTitle, text, Dialogs::Buttons::Ok);
  });
}

void FileTransferCommands::choose() {
  if (p_.comm.FileTransferRunning() || choosing_ || !toolsPresent(false)) return;
  auto* dialog = new FileTransferDialog(p_.window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { run(dialog->protocol(), dialog->direction()); });
  dialog->open();
}

// The host's sz starts at once: what it sends next is already the tool's.
// Its rz waits for a sender and repeats its header meanwhile, so the file
// box opens after the handler has returned, and once.
void FileTransferCommands::heard(ZmodemDetector::Header header) {
  if (p_.comm.FileTransferRunning() || choosing_) return;
  if (header == ZmodemDetector::Header::ZrqInit) {
    if (!toolsPresent(true)) return;
    p_.comm.StartFileTransfer(FileTransferJob{.protocol = FileProtocol::Zmodem,
                                              .direction = FileDirection::Download,
                                              .folder = p_.downFolder,
                                              .files = {}});
    return;
  }
  // A host whose rz gets no file would ask again and again: the user's no is
  // the protocol's cancel.
  choosing_ = true;
  QTimer::singleShot(0, this, [this] {
    const QPointer<FileTransferCommands> alive(this);
    const bool started = toolsPresent(true) && run(FileProtocol::Zmodem, FileDirection::Upload);
    if (!alive) return;
    choosing_ = false;
    if (!started) p_.comm.SendBytes(LrzszRun::cancelSequence());
  });
}

bool FileTransferCommands::run(FileProtocol protocol, FileDirection direction) {
  const QPointer<FileTransferCommands> alive(this);
  choosing_ = true;
  const std::optional<QStringList> chosen = files(protocol, direction);
  if (!alive) return false;
  choosing_ = false;
  if (!chosen || p_.comm.FileTransferRunning()) return false;
  const bool xmodemDownload = protocol == FileProtocol::Xmodem && direction == FileDirection::Download;
  p_.comm.StartFileTransfer(
      FileTransferJob{.protocol = protocol,
                      .direction = direction,
                      .folder = xmodemDownload ? QFileInfo(chosen->first()).absolutePath() : p_.downFolder,
                      .files = xmodemDownload ? fileNames(*chosen) : *chosen});
  return p_.comm.FileTransferRunning();
}

// Downloads by ZMODEM and YMODEM carry their names; XMODEM's needs one.
std::optional<QStringList> FileTransferCommands::files(FileProtocol protocol, FileDirection direction) {
  const QString title = QStringLiteral("%1 %2").arg(
      fileProtocolName(protocol),
      direction == FileDirection::Upload ? QStringLiteral("送信") : QStringLiteral("受信"));
  if (direction == FileDirection::Upload) {
    const Dialogs::FileRequest request{.title = title, .folder = p_.upFolder, .fileName = {}, .filters = {}};
    if (protocol == FileProtocol::Xmodem) {
      const std::optional<QString> one = p_.dialogs.openFile(p_.window, request);
      return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
    }
    return p_.dialogs.openFiles(p_.window, request);
  }
  if (protocol != FileProtocol::Xmodem) return QStringList{};
  const std::optional<QString> name = p_.dialogs.saveFile(
      p_.window,
      Dialogs::FileRequest{.title = title, .folder = p_.downFolder, .fileName = {}, .filters = {}});
  return name ? std::optional<QStringList>(QStringList{*name}) : std::nullopt;
}

void FileTransferCommands::ended(const FileTransferOutcome& outcome) {
  const QString text = fileTransferText(outcome);
  if (outcome.ok()) return p_.notice(text);
  p_.notice(text.section(QLatin1Char('\n'), 0, 0));
  tell(text);
}
