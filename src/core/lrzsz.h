#pragma once

#include <QByteArray>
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

// How a file transfer by lrzsz ended, for the user.
struct FileTransferOutcome {
  bool ok = false;
  FileTransferJob job;
  QStringList saved;  // a download's files, complete, with their paths
  QString partial;    // what a failed download had of its last file, renamed so it is not taken for whole
  QString reason;     // why it failed: ours, or the tool's own words and its exit status
};

struct ToolCommand {
  QString program;
  QStringList arguments;
};

// Binary always; a download never replaces a file ("-E": a new name) and the
// tool's own restriction refuses names that lead out of its folder ("-R");
// "-vv" makes it report names and bytes on its standard error.
ToolCommand lrzszCommand(const FileTransferJob& job);

// Watches the bytes of the line for the hex header a ZMODEM peer opens with:
// "**" ZDLE 'B' and the frame type in two hex digits, "00" ZRQINIT from a
// sender (the host runs sz), "01" ZRINIT from a receiver (the host runs rz).
// A header split across reads is found when its last byte comes.
class ZmodemDetector {
 public:
  enum class Header { ZrqInit, ZrInit };
  struct Found {
    Header header;
    // Where the header begins in the bytes just fed; negative when it began in earlier ones.
    qsizetype at;
  };

  std::optional<Found> feed(const QByteArray& bytes);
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

 private:
  FileDirection direction_;
  QByteArray seen_;
  qsizetype finAt_ = -1;
};

// What the tool says on its standard error with "-vv", read as it comes.
namespace tool_report {
struct FileStarted {
  QString name;  // as the tool names the file (a download's name on disk)
};
struct Bytes {
  qint64 bytes;
  qint64 total;  // -1 when the tool does not say
};
using Event = std::variant<FileStarted, Bytes>;
}  // namespace tool_report

class ToolReport {
 public:
  std::vector<tool_report::Event> feed(const QByteArray& bytes);
  // The tool's last words other than its progress counters, for a failure message.
  QString lastWords() const;

 private:
  void line(const QByteArray& text, std::vector<tool_report::Event>& events);

  QByteArray pending_;
  QStringList words_;
};
