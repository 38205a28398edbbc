#include "transfer/bplus_commands.h"

#include "connection/wait_for.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "terminal/comm.h"

#include <QDir>
#include <QPointer>

namespace {

constexpr int kReceivePauseMs = 4500;
constexpr int kSendPauseMs = 2000;

enum Status { Failed = -1, Ended = 0, Running = 3 };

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
  p_.transferMode = QStringLiteral("B_RD");
  QDir::setCurrent(p_.downFolder);
  p_.comm.StartBPlusReceive();
}

void BPlusCommands::send() {
  p_.transferMode = QStringLiteral("B_SD");
  const QPointer<BPlusCommands> alive(this);
  const std::optional<QString> chosen = p_.dialogs.openFile(
      p_.window, Dialogs::FileRequest{QStringLiteral("ファイルを開く(ＢＰＬＵＳ送信)"), p_.upFolder, QStringLiteral("*.*"),
                                      {QStringLiteral("すべてのﾌｧｲﾙ (*)"), QStringLiteral("LZHﾌｧｲﾙ (*.LZH *.lzh)")}});
  if (!alive) return;
  // Nothing is being sent after all: a host's ENQ may start a receive again.
  if (!chosen || chosen->isEmpty()) {
    if (p_.transferMode == QStringLiteral("B_SD")) p_.transferMode.clear();
    return;
  }
  const QString path = QDir::toNativeSeparators(*chosen);
  p_.comm.SendText(path + QLatin1Char('\r'));
  if (!p_.wait.pause(kSendPauseMs) || !alive) return;
  p_.comm.StartBPlusSend(path);
}

void BPlusCommands::transferChanged(int status) {
  switch (status) {
    case Running:
      p_.comm.setTerminalMode(0);
      p_.showBusy();
      p_.setPanel1(QStringLiteral("BPLUS処理中"));
      break;
    case Ended:
      p_.desktop.beep();
      endTransfer();
      break;
    case Failed: {
      p_.desktop.beep();
      const QPointer<BPlusCommands> alive(this);
      p_.dialogs.message(p_.window, Dialogs::Icon::Critical, QStringLiteral("ＢＰＬＵＳ エラー"),
                         QStringLiteral("異常終了しました"), Dialogs::Buttons::Ok);
      if (alive) endTransfer();
      break;
    }
    default:
      break;
  }
}

void BPlusCommands::endTransfer() {
  p_.showOnline();
  p_.transferMode.clear();
  p_.comm.setTerminalMode(2);
  p_.setPanel1(QString());
}
