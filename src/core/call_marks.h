#pragma once

#include <QDateTime>
#include <QString>

// Where the day's calls began and ended, in a file of its own beside the day's
// communication log: the log keeps the host's bytes exactly as they came, so
// nothing of the program's is ever written into it.
//
// The file is the log's name with ".calls" for ".log" (LOG/F240501.log has
// LOG/F240501.calls), UTF-8 without a byte order mark (an entry's name may
// hold what code page 932 cannot), LF line ends, appended to and never
// rewritten. One line per event, five fields separated by a tab:
//
//   2024-05-01 21:07:33	18234	drop	Our BBS	回線が切れました
//
// 1. the local date and time, "yyyy-MM-dd HH:mm:ss";
// 2. the length of the day's log in bytes at that moment: what the log holds
//    from this offset on came after the event (0 while there is no log yet);
// 3. what happened, one of the words of kWords: "call" a call is dialled,
//    "connect" it is answered, "drop" the line went without the user asking,
//    "hangup" the user hung up;
// 4. the call's name as the user knows it (a directory entry's title, the
//    address dialled), empty when it has none;
// 5. a detail: the address dialled, why the line went; may be empty.
// A tab, a line end or any other control character in a field is written as
// a blank, so a line is always one event of five fields.
//
// Each line goes to the file in one write, so lines of two writers never mix.
class CallMarks {
 public:
  enum class What { Call, Connect, Drop, HangUp };
  static constexpr const char* kWords[] = {"call", "connect", "drop", "hangup"};

  // The companion file of the log at `logPath`.
  static QString pathFor(const QString& logPath);
  // The line for an event, its line end included.
  static QByteArray line(const QDateTime& at, qint64 logLength, What what, const QString& name,
                         const QString& detail);

  // `logPath` is the day's log (the component's CaptureFileName); with none, nothing is written.
  explicit CallMarks(QString logPath);

  // Appends the event at `at`; empty when it was written, else why not, in the user's words.
  QString mark(What what, const QString& name, const QString& detail, const QDateTime& at) const;

 private:
  QString logPath_;
};
