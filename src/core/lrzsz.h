#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

// The file protocols other hosts speak, run by Debian's lrzsz (sz, rz, sb,
// rb, sx, rx) with the line as their standard input and output.
enum class FileProtocol { Zmodem, Ymodem, Xmodem };
enum class FileDirection { Download, Upload };

struct FileTransferJob {
  FileProtocol protocol = FileProtocol::Zmodem;
  FileDirection direction = FileDirection::Download;
  // A download's folder, where the tool runs and every received file lands.
  QString folder;
  // An upload's files (several for ZMODEM and YMODEM), or the one name an
  // XMODEM download is saved under, which that protocol does not carry.
  QStringList files;
};

// How a run of a tool ended; the words for the user are made from it at the window.
enum class TransferEnd {
  Done,        // everything asked for went or came (a download may bring no file)
  NotAllSent,  // the tool ended well, but the host declined a file, or the tool did not send it
  Cancelled,   // the user's cancel
  CarrierLost,
  PortClosed,
  HostStopped,    // the host sent nothing for the time a download waits for it
  HostCancelled,  // the host's tool sent the protocol's cancel
  DiskFull,       // the download folder's disk (or the user's share of it) is full
  FileTooLarge,   // a received file grew past what may be written there
  NoTool,         // the tool could not be started: `reason` has the system's words
  ToolFailed,     // the tool failed: `reason` has its last words
};

// A file of a download taken up where an earlier download of it stopped.
struct ResumedFile {
  QString path;     // the whole file, or the partial one when the run ended before it was whole
  qint64 from = 0;  // the bytes the partial file had that the host did not send again
  bool operator==(const ResumedFile&) const = default;
};

struct FileTransferOutcome {
  TransferEnd end = TransferEnd::ToolFailed;
  FileTransferJob job;
  QStringList saved;    // a download's files, complete, with their paths
  QStringList sent;     // an upload's files the host received, as the job names them
  QStringList skipped;  // an upload's files the host declined (it has them already, say)
  QString partial;      // what a failed download had of its last file, renamed so it is not taken for whole
  QList<ResumedFile> resumed;   // a download's files that went on from a partial one
  QString reason;               // the tool's or the system's own words, where they tell more than `end`
  QString program;              // the tool that ran
  std::optional<int> exitCode;  // how the tool exited; none when it crashed or never ran

  bool ok() const { return end == TransferEnd::Done; }
};

struct ToolCommand {
  QString program;
  QStringList arguments;
};

// Binary always; a download never replaces a file ("-E": a new name) and the
// tool's own restriction refuses names that lead out of its folder ("-R");
// "-vv" makes it report names and bytes on its standard error. A ZMODEM
// upload keeps at most about ten seconds of the line's bytes unacknowledged
// ("-w"): sz waits a minute for the host's answer once it has handed its data
// over, and a line that queues what it cannot send yet (the network modem's
// pacing, a serial port's buffer) would otherwise still hold the data then.
ToolCommand lrzszCommand(const FileTransferJob& job, int lineBytesPerSecond);

// rz taking up one file where a download of it stopped ("--resume", lrzsz's
// crash recovery: it asks the sender for the data from the partial file's
// last whole kilobyte on, ZRPOS). It only resumes a file of the offered name
// in its folder, and neither "--rename" nor "--restricted" go with that: with
// "--restricted" rz refuses a file that is there ("rz: name exists"), and
// with "--resume" it never renames. So it runs in a folder of its own holding
// nothing but that file, for that one file; names that lead out of its folder
// (an absolute path, "../") it refuses as always.
ToolCommand lrzszResumeCommand();

// Watches the bytes of the line for the hex header a ZMODEM peer opens with:
// "**" ZDLE 'B', then in lower-case hex the frame type, "00" ZRQINIT from a
// sender (the host runs sz) or "01" ZRINIT from a receiver (the host runs
// rz), four bytes of data and their CRC-16. Only a whole header whose CRC
// holds counts: text that merely looks like its start is text. A header split
// across reads is found when its last byte comes.
class ZmodemDetector {
 public:
  enum class Header { ZrqInit, ZrInit };
  struct Found {
    Header header;
    // Where the header begins in the bytes just fed; negative when it began in earlier ones.
    qsizetype at;
  };
  static constexpr qsizetype kHeaderLength = 4 + 14;

  std::optional<Found> feed(const QByteArray& bytes);
  // How many of the last bytes fed may still be the start of a header: the
  // caller holds them back until the next feed tells.
  qsizetype pending() const { return tail_.size(); }
  void reset() { tail_.clear(); }

 private:
  QByteArray tail_;
};

// Where a ZMODEM session ends in the bytes from the far end, so that what
// follows (the host's prompt) reaches the screen rather than the tool: after
// the sender's "OO" that follows its ZFIN header, or right after that header
// when something other than "OO" or a repeated ZFIN follows it, when the
// program receives; after the receiver's ZFIN header, when the program sends.
class ZmodemEnd {
 public:
  explicit ZmodemEnd(FileDirection direction) : direction_(direction) {}
  // Where, in the bytes just fed, the far end's session is over; none until it is.
  std::optional<qsizetype> feed(const QByteArray& bytes);
  // The far end's ZFIN header has come whole: what follows decides the end.
  bool finSeen() const { return finAt_ >= 0 && seen_.size() >= finAt_ + kFinLength; }
  static constexpr qsizetype kFinLength = 4 + 2 + 8 + 4 + 2;

 private:
  FileDirection direction_;
  QByteArray seen_;
  qsizetype finAt_ = -1;
};

// The far end's cancel in its ZMODEM bytes: five CAN in a row, which the
// protocol's escapes keep out of every frame (a CAN in data goes as CAN 'X').
class ZmodemCancel {
 public:
  // True once the cancel has come, in these bytes or before.
  bool feed(const QByteArray& bytes);

 private:
  int inRow_ = 0;
  bool seen_ = false;
};

// What the tool says on its standard error with "-vv", read as it comes. The
// tool runs in the C locale, so its words and the system's are English.
namespace tool_report {
struct FileStarted {
  QString name;  // as the tool names the file (a download's name on disk, an upload's last component)
};
struct Bytes {
  qint64 bytes;
  qint64 total;  // -1 when the tool does not say
  // The sender's count at a file's end, once the receiver has all of it.
  bool fileSent = false;
};
// The receiver declined a file of an upload; named as the tool was given it.
struct Skipped {
  QString name;
};
using Event = std::variant<FileStarted, Bytes, Skipped>;

// What the tool said of the disk it wrote to.
enum class DiskTrouble { None, Full, FileTooLarge };
}  // namespace tool_report

class ToolReport {
 public:
  std::vector<tool_report::Event> feed(const QByteArray& bytes);
  // The tool's last words other than its progress counters, for a failure message.
  QString lastWords() const;
  tool_report::DiskTrouble diskTrouble() const { return diskTrouble_; }

 private:
  void line(const QByteArray& text, std::vector<tool_report::Event>& events);
  void keepWords(const QString& said);
  void noteDiskTrouble(const QString& said);

  QByteArray pending_;
  QStringList words_;
  tool_report::DiskTrouble diskTrouble_ = tool_report::DiskTrouble::None;
};

// Which of an upload's files the tool reports sent or skipped, from its report's events in order.
class UploadTally {
 public:
  explicit UploadTally(const FileTransferJob& job);
  void feed(const tool_report::Event& event);

  QStringList sent() const { return inState(Sent); }
  QStringList skipped() const { return inState(Skipped); }
  bool allSent() const;

 private:
  enum State { Waiting, Started, Sent, Skipped };
  QStringList inState(State state) const;

  QStringList files_;
  std::vector<State> states_;
  qsizetype current_ = -1;
};
