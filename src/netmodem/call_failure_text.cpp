/*
 * Turns a failure code and its detail into the Japanese sentence shown to the user.
 * callFailureText() first builds `where`, the host with its port, then picks the wording by code;
 * the helpers above it hold the sentences that share a shape or need more work. What `detail`
 * means depends on the code: optional extra words in brackets, a number inside the sentence, a
 * key's fingerprint or a file.
 */
#include "netmodem/call_failure_text.h"

namespace {

// "text（detail）。", or "text。" without a detail.
QString withDetail(const QString& text, const QString& detail) {
  // The two-argument arg() fills both places in one pass, so a "%1" inside the library's words
  // stays as it is.
  return detail.isEmpty() ? text + u'。' : QStringLiteral("%1（%2）。").arg(text, detail);
}

// `what` follows the particle directly, so a phrase that opens with Latin letters brings its own
// leading space, as " SSH の認証" does.
QString stalled(const QString& where, const QString& what) {
  return QStringLiteral("%1 との%2が、モデムの待つ時間（S7）のうちに終わりませんでした。").arg(where, what);
}

QString hostKeyChanged(const QString& where, const QString& newKey, const QString& host, quint16 port) {
  // OpenSSH records a host on a port other than 22 as [host]:port, so the removal command must
  // name it that way, for instance "[host]:2222". The quotes keep the shell from reading the
  // brackets as a pattern.
  const QString removal = port == 22 ? QStringLiteral("ssh-keygen -R %1").arg(host)
                                     : QStringLiteral("ssh-keygen -R \"[%1]:%2\"").arg(host).arg(port);
  return QStringLiteral(
             "%1 の鍵が、以前に記録した鍵と違います。だれかが通信を横取りしている"
             "（攻撃されている）おそれがあるため、接続しませんでした。\n"
             "新しい鍵：%2\n"
             "鍵が正しく変わったことを相手の管理者に確かめてから、端末で\n  %3\n"
             "を実行して古い鍵を消し、もう一度かけてください。")
      .arg(where, newKey, removal);
}

}  // namespace

QString callFailureText(const CallFailure& failure, const QString& host, quint16 port) {
  using Code = CallFailure::Code;
  const QString where = QStringLiteral("%1 (ポート %2)").arg(host).arg(port);
  const QString& detail = failure.detail;
  // With no default label, a compiler that checks enum switches can point out a new code that has
  // no words yet.
  switch (failure.code) {
    case Code::Refused:
    case Code::NotAnswered:
      return QString();
    // Only the host is named, as the port plays no part in looking up a name.
    case Code::NameNotFound:
      return QStringLiteral("%1 が見つかりません。").arg(host);
    case Code::Unreachable:
      return QStringLiteral("%1 に接続できません。").arg(where);
    case Code::SetupFailed:
      return withDetail(QStringLiteral("SSH の準備ができませんでした"), detail);
    case Code::KeyExchange:
      return withDetail(QStringLiteral("%1 と SSH の接続を始められませんでした").arg(where), detail);
    case Code::NoHostKey:
      return QStringLiteral("%1 の鍵を受け取れませんでした。").arg(where);
    case Code::HostKeyChanged:
      return hostKeyChanged(where, detail, host, port);
    case Code::KnownHostsError:
      return withDetail(
          QStringLiteral("known_hosts を読めないため、%1 の鍵を確かめられませんでした").arg(where), detail);
    case Code::HostKeyRefused:
      return QStringLiteral("%1 の鍵を信用しなかったため、接続しませんでした。").arg(where);
    case Code::LoginBroken:
      return withDetail(QStringLiteral("%1 との認証を続けられませんでした").arg(where), detail);
    case Code::KeysRefused:
      return QStringLiteral("%1 に、こちらの鍵で認証されませんでした。").arg(where);
    case Code::PasswordRefused:
      return QStringLiteral("%1 にパスワードを受け付けられませんでした。").arg(where);
    case Code::NoPassword:
      return QStringLiteral("%1 のパスワードがないため、接続しませんでした。").arg(where);
    case Code::MoreThanPassword:
      return QStringLiteral("%1 がパスワードのほかにも答えを求めたため、接続できませんでした。").arg(where);
    case Code::ChannelRefused:
      return withDetail(QStringLiteral("%1 に SSH のチャネルを開けませんでした").arg(where), detail);
    case Code::TerminalRefused:
      return withDetail(QStringLiteral("%1 に端末を用意してもらえませんでした").arg(where), detail);
    case Code::ShellRefused:
      return withDetail(QStringLiteral("%1 でシェルを開けませんでした").arg(where), detail);
    case Code::StalledConnecting:
      return stalled(where, QStringLiteral("接続"));
    case Code::StalledKeyExchange:
      return stalled(where, QStringLiteral(" SSH の鍵交換"));
    case Code::StalledLogin:
      return stalled(where, QStringLiteral(" SSH の認証"));
    case Code::StalledShell:
      return stalled(where, QStringLiteral("シェルの用意"));
    case Code::ConnectionLost:
      return withDetail(QStringLiteral("%1 との SSH の接続が切れました").arg(where), detail);
    // Here and in the two link cases below, `detail` stands right before its unit, so it must be a
    // bare number; withDetail() would not fit.
    case Code::HostTakesNothing:
      return QStringLiteral(
                 "%1 がこちらから送るデータを受け取らないため、回線を切りました"
                 "（受け取られずに待つデータが %2 KB を超えました）。")
          .arg(where, detail);
    case Code::LinkSilent:
      return QStringLiteral(
                 "%1 から %2 秒のあいだ何も届かず、その間の確認（キープアライブ）にも答えがないため、"
                 "回線が切れたものとみなしました。")
          .arg(where, detail);
    case Code::LinkTimedOut:
      return QStringLiteral(
                 "%1 との接続で、送ったデータや確認（キープアライブ）に %2 秒応答がないため、"
                 "回線が切れたものとみなしました。")
          .arg(where, detail);
    case Code::TelnetFault:
      return QStringLiteral(
                 "%1 から telnet の決まりに合わないデータが届きました（%2）。"
                 "表示が乱れることがあります。")
          .arg(where, detail);
    case Code::KnownHostsNotWritten:
      return QStringLiteral(
                 "%1 の鍵を known_hosts に記録できませんでした（%2）。今回だけ信用して接続します。")
          .arg(where, detail);
    // The passphrase belongs to a local key file, so the file is named and not the host.
    case Code::WrongPassphrase:
      return QStringLiteral("鍵 %1 のパスフレーズが違います。").arg(detail);
  }
  return QString();
}
