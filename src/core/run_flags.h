#pragma once

#include <QString>
#include <QStringView>

// The texts the run-time flags hold. They stay texts because the diagnostics
// monitor shows TransferMode as it is; everything else asks the predicates below.
namespace run_flag {

inline constexpr QStringView kOnline = u"YES";
inline constexpr QStringView kOffline = u"NO";
inline constexpr QStringView kMailWaiting = u"Yes";
inline constexpr QStringView kNoMail = u"No";
inline constexpr QStringView kAbort = u"ON";
inline constexpr QStringView kCapturing = u"T_RD";
inline constexpr QStringView kBPlusReceiving = u"B_RD";
inline constexpr QStringView kBPlusSending = u"B_SD";

// OnlineFlag only ever holds "YES" or "NO".
inline bool online(const QString& onlineFlag) { return onlineFlag == kOnline; }
inline QString onlineText(bool on) { return (on ? kOnline : kOffline).toString(); }
inline bool mailWaiting(const QString& unreadMail) { return unreadMail == kMailWaiting; }
inline QString mailText(bool waiting) { return (waiting ? kMailWaiting : kNoMail).toString(); }
inline bool abortAsked(const QString& abortFlag) { return abortFlag == kAbort; }
inline bool capturing(const QString& transferMode) { return transferMode == kCapturing; }
inline bool receivingBPlus(const QString& transferMode) { return transferMode == kBPlusReceiving; }
inline bool sendingBPlus(const QString& transferMode) { return transferMode == kBPlusSending; }
inline bool inBPlus(const QString& transferMode) {
  return receivingBPlus(transferMode) || sendingBPlus(transferMode);
}

}  // namespace run_flag

// The run-time flags of the main window.
struct RunFlags {
  QString OnlineFlag = run_flag::onlineText(false);  // "YES" after a completed login
  QString UnreadMail = run_flag::mailText(false);    // "Yes" once unread mail was announced
  QString AbortFlag;                                 // "ON" when the user hangs up during a wait
  QString TransferMode;                              // "T_RD", "B_RD", "B_SD" or empty

  bool online() const { return run_flag::online(OnlineFlag); }
};
