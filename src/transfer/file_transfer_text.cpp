/*
 * Builds the Japanese text shown when a transfer ends. fileTransferText() picks among three
 * shapes: one sentence for success, a head naming what went for an incomplete upload, and a
 * failure line followed by its reason. uploadFiles() and downloadFiles() add the details as pieces
 * that each start with a line break, so an absent piece leaves no blank line and the first line
 * can stand alone as a summary.
 */
#include "transfer/file_transfer_text.h"

#include "terminal/lrzsz_run.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

QString names(const QStringList& paths) {
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  return names.join(QStringLiteral("、"));
}

QString nativePath(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString toolExit(const FileTransferOutcome& outcome) {
  // Without an exit code there is no number to show, so the sentence says the tool ended
  // abnormally.
  return outcome.exitCode ? QStringLiteral("%1 の終了コード %2").arg(outcome.program).arg(*outcome.exitCode)
                          : QStringLiteral("%1 が異常終了しました").arg(outcome.program);
}

QString whyItFailed(const FileTransferOutcome& outcome) {
  switch (outcome.end) {
    case TransferEnd::Cancelled:
      return QStringLiteral("転送を中止しました。");
    case TransferEnd::CarrierLost:
      return QStringLiteral("キャリアが切れたため、転送が終わりました。");
    case TransferEnd::PortClosed:
      return QStringLiteral("回線を閉じたため、転送が終わりました。");
    case TransferEnd::HostStopped:
      // The limit is kept in milliseconds and shown in seconds; integer division drops any
      // fraction, so 1500 would read as 1.
      return QStringLiteral("ホストからの送信が %1 秒途絶えたため、転送を打ち切りました。")
          .arg(LrzszRun::kHostSilenceMs / 1000);
    case TransferEnd::HostCancelled:
      return QStringLiteral("ホストが転送を中止しました。");
    case TransferEnd::DiskFull:
      return QStringLiteral("%1 のディスクがいっぱいで、受信したファイルを書き込めませんでした。")
          .arg(nativePath(outcome.job.folder));
    case TransferEnd::FileTooLarge:
      return QStringLiteral("受信したファイルが大きすぎて、%1 に書き込めませんでした。")
          .arg(nativePath(outcome.job.folder));
    case TransferEnd::NoTool:
      return QStringLiteral("%1 を起動できません: %2").arg(outcome.program, outcome.reason);
    case TransferEnd::ToolFailed:
      // A known reason comes first, with the tool's exit in brackets on the line below; without
      // one the exit is the whole sentence.
      return outcome.reason.isEmpty() ? toolExit(outcome) + QStringLiteral("。")
                                      : QStringLiteral("%1\n（%2）").arg(outcome.reason, toolExit(outcome));
    // There is no reason to give here: fileTransferText() answers NotAllSent before it asks for
    // one.
    case TransferEnd::Done:
    case TransferEnd::NotAllSent:
      break;
  }
  return {};
}

// Which files of an upload went, which the host declined, and which never went.
QString uploadFiles(const FileTransferOutcome& outcome, bool withSent) {
  QString text;
  // The NotAllSent text passes withSent as false because its first line already names the sent
  // files.
  if (withSent && !outcome.sent.isEmpty())
    text += QStringLiteral("\n送信を終えたファイル: %1").arg(names(outcome.sent));
  if (!outcome.skipped.isEmpty())
    text +=
        QStringLiteral("\nホストが受け取らなかったファイル: %1（ホストに同じ名前のファイルがあるときなど）")
            .arg(names(outcome.skipped));
  // Collects what was neither sent nor skipped: with a, b and c in the job, a sent and b skipped,
  // c is listed. Whole strings are compared, so sent and skipped must spell the paths as the job
  // does; only the display shortens them to names.
  QStringList unsent;
  for (const QString& file : outcome.job.files)
    if (!outcome.sent.contains(file) && !outcome.skipped.contains(file)) unsent << file;
  if (!unsent.isEmpty()) text += QStringLiteral("\n送信していないファイル: %1").arg(names(unsent));
  return text;
}

// "big.bin は 6,291,456 バイト目から": where each resumed file went on from.
QString resumedFiles(const FileTransferOutcome& outcome) {
  // A fixed locale groups the digits in the same way whatever the system's settings are.
  const QLocale japanese(QLocale::Japanese);
  QStringList said;
  // Both values go in through one arg() call, so a %2 inside a file name is not taken for a
  // placeholder.
  for (const ResumedFile& file : outcome.resumed)
    said << QStringLiteral("%1 は %2 バイト目から")
                .arg(QFileInfo(file.path).fileName(), japanese.toString(file.from));
  return said.join(QStringLiteral("、"));
}

QString downloadFiles(const FileTransferOutcome& outcome) {
  QString text;
  if (!outcome.saved.isEmpty())
    text += QStringLiteral("\n受信を終えたファイル: %1")
                .arg(QDir::toNativeSeparators(outcome.saved.join(QStringLiteral("、"))));
  if (!outcome.partial.isEmpty())
    text += QStringLiteral("\n途中まで受信したデータは %1 にあります。")
                .arg(QDir::toNativeSeparators(outcome.partial));
  if (!outcome.resumed.isEmpty())
    text += QStringLiteral("\n前回の続きを受信したファイル: %1").arg(resumedFiles(outcome));
  return text;
}

}  // namespace

QString fileProtocolName(FileProtocol protocol) {
  switch (protocol) {
    case FileProtocol::Zmodem:
      return QStringLiteral("ZMODEM");
    case FileProtocol::Ymodem:
      return QStringLiteral("YMODEM");
    case FileProtocol::Xmodem:
      return QStringLiteral("XMODEM");
  }
  return {};
}

QString fileTransferText(const FileTransferOutcome& outcome) {
  const QString protocol = fileProtocolName(outcome.job.protocol);
  const bool upload = outcome.job.direction == FileDirection::Upload;
  if (outcome.ok()) {
    if (upload) return QStringLiteral("%1 で %2 を送信しました").arg(protocol, names(outcome.job.files));
    // A download can end well without any file; this return also keeps first() below from running
    // on an empty list.
    if (outcome.saved.isEmpty()) return QStringLiteral("%1: 受信したファイルはありません").arg(protocol);
    const QString saved = QStringLiteral("%1 で %2 を %3 に保存しました")
                              .arg(protocol, names(outcome.saved),
                                   QDir::toNativeSeparators(QFileInfo(outcome.saved.first()).absolutePath()));
    if (outcome.resumed.isEmpty()) return saved;
    return saved + QStringLiteral("（前回の続き: %1）").arg(resumedFiles(outcome));
  }
  if (outcome.end == TransferEnd::NotAllSent) {
    const QString head =
        outcome.sent.isEmpty()
            ? QStringLiteral("%1: ファイルを送信していません").arg(protocol)
            : QStringLiteral("%1 で %2 だけを送信しました").arg(protocol, names(outcome.sent));
    return head + uploadFiles(outcome, false);
  }
  return QStringLiteral("%1 の転送が失敗しました。\n%2").arg(protocol, whyItFailed(outcome)) +
         (upload ? uploadFiles(outcome, true) : downloadFiles(outcome));
}
