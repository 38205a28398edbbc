#pragma once

#include "login/directory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Whether a dial string (what follows the D of a dial command, "T0120-00-0003",
// "T 127.0.0.1:4321,raw", "ssh://taro@host") calls the entry's host: its number
// by the digits, or its address (host in any letter case, port, SSH or not,
// and SSH's user); the kind and the encoding do not name another host.
bool dialsEntry(const QByteArray& dialString, const DirectoryEntry& entry);

// Where one call is in a communication log, as byte offsets.
struct LoggedCall {
  enum class End {
    CarrierLost,  // the modem's NO CARRIER
    HungUp,       // the user's hang-up command, or another dial
    LogEnds,      // the log ends with the call still up
  };
  qint64 begin = 0;  // the start of the modem's CONNECT line
  qint64 end = 0;    // the start of the line that ended it, or the log's length
  End how = End::LogEnds;
  QByteArray dial;  // the dial command as the modem echoed it

  bool operator==(const LoggedCall&) const = default;
};

// Finds the last call to an entry's host in one log file (LOG/Fyymmdd.log:
// everything the modem sent the terminal, the modem's echo of the commands
// and its result words included), fed the file's bytes in order.
//
// The log holds no times and no marks of its own, so a call is found by the
// modem's words around it, each a line of its own (ended by CR or LF):
// - a dial command ("AT...D...", isDialCommand()) whose dial string calls the
//   entry (dialsEntry()) starts a dial;
// - the modem's first result word after it decides it: "CONNECT" (with a speed
//   or not) begins the call at that line; BUSY, NO CARRIER, NO ANSWER, ERROR
//   or NO DIAL TONE mean that dial reached nothing. Numeric results (ATV0) are
//   not read.
// - a call ends at the modem's "NO CARRIER" (the carrier was lost), at a
//   hang-up command ("ATH", "+++ATH0", echoed in the modem's command mode) or
//   at another dial command, whichever line comes first; else it runs to the end of the log.
// A host that writes such a line itself ends its call there as the modem's would.
class CallLogScanner {
 public:
  explicit CallLogScanner(DirectoryEntry entry) : entry_(std::move(entry)) {}

  void feed(const QByteArray& bytes);
  // The last call found so far; a call under way at the end of what was fed runs to its end.
  std::optional<LoggedCall> lastCall() const;

 private:
  // A line longer than this is no modem's word nor a dial command, and is not kept.
  static constexpr qsizetype kLongestLine = 512;

  void line(const QByteArray& text, qint64 start);

  DirectoryEntry entry_;
  QByteArray current_;
  bool tooLong_ = false;
  qint64 offset_ = 0;                   // bytes fed so far
  qint64 lineStart_ = 0;                // where current_ began
  std::optional<QByteArray> dialling_;  // our dial, awaiting its result
  std::optional<LoggedCall> open_;      // our call, under way
  std::optional<LoggedCall> last_;
};

// The last call to an entry's host in the communication logs, found newest
// log first: the files "F*.log" of the log folder by their names (the date
// yymmdd) from the last, each read to its end, and in the first that holds
// one, its last call. `problems` names the logs that could not be read and
// why (one that is no regular file is not opened); the others are still
// searched. No folder named, no logs.
struct FoundCall {
  QString file;  // the log's path; empty when no log holds a call
  LoggedCall call;
  QStringList problems;
};
FoundCall findLastCall(const QString& logFolder, const DirectoryEntry& entry);
