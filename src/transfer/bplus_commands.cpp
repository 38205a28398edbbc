#include "transfer/bplus_commands.h"

#include "connection/wait_for.h"
#include "core/cp932.h"
#include "core/regular_file.h"
#include "core/run_flags.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "terminal/comm.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

constexpr int kReceivePauseMs = 4500;
constexpr int kSendPauseMs = 2000;

}  // namespace

BPlusCommands::BPlusCommands(BPlusParts parts, QObject* parent) : QObject(parent), p_(std::move(parts)) {}

void BPlusCommands::automaticReceive() {
  // The host repeats its ENQ while it waits for an answer; one that comes
  // during the pause belongs to the receive already on its way.
  if (receiveStarting_) return;
  receiveStarting_ = true;
  const QPointer<BPlusCommands> alive(this);
  p_.setPanel1(QStringLiteral("BPLUSを自動起動します。"));
  const bool carriedOn = p_.wait.pause(kReceivePauseMs);
  if (!alive) return;
  receiveStarting_ = false;
  if (!carriedOn) return;
  p_.transferMode = run_flag::kBPlusReceiving.toString();
  QDir::setCurrent(p_.downFolder);
  p_.comm.StartBPlusReceive(p_.downFolder);
}

void BPlusCommands::send() {
  p_.transferMode = run_flag::kBPlusSending.toString();
  const QPointer<BPlusCommands> alive(this);
  const std::optional<QString> chosen = p_.dialogs.openFile(
      p_.window, Dialogs::FileRequest{.title = QStringLiteral("ファイルを開く(ＢＰＬＵＳ送信)"),
                                      .folder = p_.upFolder,
                                      .fileName = QStringLiteral("*.*"),
                                      .filters = {QStringLiteral("すべてのﾌｧｲﾙ (*)"),
                                                  QStringLiteral("LZHﾌｧｲﾙ (*.LZH *.lzh)")}});
  if (!alive) return;
  const QString path = chosen ? QDir::toNativeSeparators(*chosen) : QString();
  // The host gets the path in code page 932; one it cannot be written in
  // would reach it changed.
  bool encodable = true;
  const QByteArray typed = encodeCp932(path + QLatin1Char('\r'), &encodable);
  // Told before the host is asked for anything: a named pipe or a device
  // would hold the program in its open, or never end.
  QFile file;
  const QString unreadable = chosen ? openRegularFile(file, *chosen) : QString();
  if (path.isEmpty() || !encodable || !unreadable.isEmpty()) {
    // Nothing is being sent after all: a host's ENQ may start a receive again.
    if (run_flag::sendingBPlus(p_.transferMode)) p_.transferMode.clear();
    const QString why =
        !encodable ? QStringLiteral("%1 にはシフトJISで書けない文字があるため、送信できません。").arg(path)
                   : QStringLiteral("「%1」を開けませんでした。\n%2").arg(path, unreadable);
    if (!path.isEmpty())
      p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("ＢＰＬＵＳ エラー"), why,
                         Dialogs::Buttons::Ok);
    return;
  }
  p_.comm.SendBytes(typed);
  if (!p_.wait.pause(kSendPauseMs) || !alive) return;
  p_.comm.StartBPlusSend(path);
}

void BPlusCommands::transferChanged(Comm::TransferCode status) {
  switch (status) {
    case Comm::TransferRunning:
      p_.comm.setTerminalMode(Comm::KeysHeld);
      p_.showBusy();
      p_.setPanel1(QStringLiteral("BPLUS処理中"));
      break;
    case Comm::TransferEnded:
      p_.desktop.beep();
      endTransfer();
      break;
    case Comm::TransferFailed: {
      p_.desktop.beep();
      const QPointer<BPlusCommands> alive(this);
      // A file of ours at fault is named, so the user can find the data.
      const QString problem = p_.comm.TransferProblem();
      QString text = QStringLiteral("異常終了しました");
      if (!problem.isEmpty()) text += QLatin1Char('\n') + problem;
      p_.dialogs.message(p_.window, Dialogs::Icon::Critical, QStringLiteral("ＢＰＬＵＳ エラー"), text,
                         Dialogs::Buttons::Ok);
      if (alive) endTransfer();
      break;
    }
  }
}

void BPlusCommands::endTransfer() {
  p_.showAfterTransfer();
  p_.transferMode.clear();
  p_.comm.setTerminalMode(Comm::KeysSent);
  p_.setPanel1(QString());
}
