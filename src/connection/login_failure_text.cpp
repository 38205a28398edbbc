/*
 * Puts a stopped login into the Japanese sentence shown to the user: which step it was out of how
 * many, then the cause picked by the failure code.
 */
#include "connection/login_failure_text.h"

namespace {

QString why(const LoginFailure& failure) {
  using Code = LoginFailure::Code;
  switch (failure.code) {
    // Leaves the cause empty, as loginFailureText words an abort itself.
    case Code::Aborted:
      break;
    case Code::CarrierLost:
      return QStringLiteral("「%1」を待つうちに回線が切れました").arg(failure.waitFor);
    case Code::FailureText:
      return QStringLiteral("「%1」を待つうちに「%2」が来ました").arg(failure.waitFor, failure.detail);
    case Code::Refused:
      return QStringLiteral("「%1」を待つうちに、ホストがログインを断る「%2」が来ました")
          .arg(failure.waitFor, failure.detail);
    case Code::HungUp:
      return QStringLiteral("「%1」を待つうちに止められました").arg(failure.waitFor);
    case Code::TimedOut:
      return QStringLiteral("「%1」が %2 秒のうちに来ませんでした").arg(failure.waitFor, failure.detail);
    case Code::ModemWord:
      return QStringLiteral("「%1」を待つうちにモデムが「%2」と答えました")
          .arg(failure.waitFor, failure.detail);
  }
  return QString();
}

}  // namespace

QString loginFailureText(const LoginFailure& failure) {
  if (failure.code == LoginFailure::Code::Aborted)
    return QStringLiteral("ログイン %1/%2 を取りやめました").arg(failure.step).arg(failure.steps);
  // The cause is joined on after the numbers are filled in, so a "%1" in the host's text is not
  // taken for a placeholder.
  return QStringLiteral("ログイン %1/%2 で止まりました: ").arg(failure.step).arg(failure.steps) +
         why(failure);
}
