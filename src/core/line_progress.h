#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

// A transfer's progress as a tool reports it.
struct ToolProgress {
  QString name;
  qint64 bytes = 0;
  qint64 total = -1;
};

// A sending tool's progress as its bytes leave the line rather than as the
// tool hands them over: a line that queues (the network modem's pacing, a
// serial port's buffer) takes a whole window of an upload at once and sends
// it for many seconds. A count of n bytes of a file is held until n bytes
// more than at the file's start have left, whichever of the tool's two
// outputs is read first: every byte of the file takes one on the line, and
// the protocol's headers and escapes a few percent more, by which the count
// shown may be ahead of the file's bytes that have gone.
class LineProgress {
 public:
  void handed(qint64 bytes) { handed_ += bytes; }
  // The tool's counts start again for a file of its own.
  void fileStarted() { fileBase_ = handed_; }
  void report(ToolProgress progress);
  // The latest report the line has caught up with, given what of the tool's
  // bytes still waits in it; none when no further one has.
  std::optional<ToolProgress> caughtUp(qint64 waiting);
  bool behind() const { return !held_.empty(); }

 private:
  struct Held {
    qint64 at;
    ToolProgress progress;
  };
  std::deque<Held> held_;
  qint64 handed_ = 0;
  qint64 fileBase_ = 0;
};
