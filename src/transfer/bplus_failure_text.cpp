#include "transfer/bplus_failure_text.h"

QString bplusFailureText(bplus::FailCode code) {
  using bplus::FailCode;
  switch (code) {
    case FailCode::NoAnswer:
      return QStringLiteral("ホストから応答がなくなりました");
    case FailCode::HostAborted:
      return QStringLiteral("ホストが転送を中止しました");
    case FailCode::HostFailed:
      return QStringLiteral("ホストが転送を打ち切りました");
    case FailCode::Protocol:
      return QStringLiteral("ホストから思いがけないパケットが届きました");
    case FailCode::Refused:
      return QStringLiteral("ホストの求めた転送はこの操作ではできません");
    case FailCode::WrongSize:
      return QStringLiteral("受信した大きさがホストの知らせた大きさと違います");
    case FailCode::FileProblem:
      return QStringLiteral("ファイルを読み書きできませんでした");
    case FailCode::UserAbort:
      return QStringLiteral("転送を中止しました");
    case FailCode::CarrierLost:
      return QStringLiteral("回線が切れました");
  }
  return QString();
}
