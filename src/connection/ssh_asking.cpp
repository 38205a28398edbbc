#include "connection/ssh_asking.h"

#include "platform/dialogs.h"
#include "platform/secret_store.h"

#include <QApplication>

namespace {

const QString kTitle = QStringLiteral("SSH");

}  // namespace

SshQuestions::HostKeyAnswer SshAsking::hostKey(const HostKey& key) {
  const QString text = QStringLiteral(
                           "%1 (ポート %2) に初めて接続します。相手の鍵はまだ記録されていません。\n\n"
                           "%3 鍵の指紋：\n%4\n\n"
                           "この指紋が相手の管理者から知らされたものと同じときだけ接続してください。\n\n"
                           "はい：鍵を known_hosts に記録して接続する\n"
                           "いいえ：今回だけ信用して接続する\n"
                           "キャンセル：接続しない")
                           .arg(key.host)
                           .arg(key.port)
                           .arg(key.keyType, key.fingerprint);
  switch (dialogs_.message(QApplication::activeWindow(), Dialogs::Icon::Question, kTitle, text,
                           Dialogs::Buttons::YesNoCancel)) {
    case Dialogs::Answer::Yes:
      return HostKeyAnswer::Remember;
    case Dialogs::Answer::No:
      return HostKeyAnswer::ThisTime;
    default:
      break;
  }
  return HostKeyAnswer::Refuse;
}

std::optional<QString> SshAsking::secret(const Secret& secret) {
  const bool storeUp = secrets_.available();
  if (storeUp) {
    if (std::optional<QString> stored = secrets_.read(secret.key)) return stored;
  }
  const QString text = secret.kind == SecretKind::Passphrase
                           ? QStringLiteral("鍵 %1 のパスフレーズを入力してください。").arg(secret.about)
                           : QStringLiteral("%1 のパスワードを入力してください。").arg(secret.about);
  const std::optional<Dialogs::SecretAnswer> answer = dialogs_.askSecret(
      QApplication::activeWindow(),
      {.title = kTitle,
       .text = text,
       .keep = storeUp ? Dialogs::SecretRequest::Keep::Offered : Dialogs::SecretRequest::Keep::NoStore});
  if (!answer) return std::nullopt;
  if (answer->keep && !(storeUp && secrets_.write(secret.key, answer->secret))) {
    dialogs_.message(QApplication::activeWindow(), Dialogs::Icon::Exclamation, kTitle,
                     QStringLiteral("デスクトップの鍵束に保存できませんでした。今回だけ使います。"),
                     Dialogs::Buttons::Ok);
  }
  return answer->secret;
}

void SshAsking::refused(const Secret& secret) {
  if (secrets_.available()) secrets_.remove(secret.key);
}
