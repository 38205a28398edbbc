#pragma once

#include <QString>

// The run-time flags of the main window; every handler compares them as texts.
struct RunFlags {
  QString OnlineFlag = QStringLiteral("NO");  // "YES" after a completed login
  QString UnreadMail = QStringLiteral("No");  // "Yes" once unread mail was announced
  QString AbortFlag;                          // "ON" when the user hangs up during a wait
  QString TransferMode;                       // "T_RD", "B_RD", "B_SD" or empty

  bool online() const { return OnlineFlag == QStringLiteral("YES"); }
};
