#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace bplus {

// What the engine asks of the program, in order. File names are plain names
// for the download folder (see file_names.h), never paths.
struct SendBytes {
  QByteArray bytes;
};
// Open partialFileName(name) for writing: new and empty when resumeFrom is 0,
// else keep its first resumeFrom bytes and append.
struct OpenDownload {
  QString name;
  qint64 resumeFrom = 0;
};
struct WriteData {
  QByteArray bytes;
};
// The download is complete: close it and rename the partial file to `name`.
struct FinishDownload {
  QString name;
};
// The download failed: close the partial file and keep it, so the next
// download of the same name resumes from it.
struct KeepPartial {
  QString name;
};
// The partial file cannot be resumed from (the host found it does not match,
// or the session ended before the host went on after it): close and remove it,
// so the next download of the same name starts afresh.
struct DiscardPartial {
  QString name;
};
struct Progress {
  qint64 bytes = 0;
  std::optional<qint64> total;
};
struct Finished {};
// A download that does not come to the size the host announced (`TI`).
struct WrongSize {
  qint64 received = 0;  // the bytes of the file so far, a resumed partial file's included
  qint64 announced = 0;
  // The partial file was one the host was asked to resume from and is gone:
  // the next download of the file starts from its beginning.
  bool partialDiscarded = false;
};
// Why a session failed, for the program to tell the user in a word; the
// Failed action's `reason` gives the detail, for the log.
enum class FailCode {
  NoAnswer,     // the host never started, or stopped answering
  HostAborted,  // the host ended the session
  HostFailed,   // the host failed the transfer (its failure packet)
  Protocol,     // a packet that has no place where it came
  Refused,      // a request the session does not allow (a name, a direction)
  WrongSize,    // a download not of the size the host announced
  FileProblem,  // a file of ours could not be read or written
  UserAbort,
  CarrierLost,
};
// The code's name in the log.
const char* failCodeName(FailCode code);

struct Failed {
  FailCode code = FailCode::Protocol;
  QString reason;
  std::optional<WrongSize> wrongSize;
};
// Bytes the line carried after the session's end, in the same piece as its
// last frame: host output for the terminal again (text, the next session's
// ENQ). Comes just before Finished or Failed, so whoever hears of the end can
// already find them.
struct AfterSession {
  QByteArray bytes;
};

using Action = std::variant<SendBytes, OpenDownload, WriteData, FinishDownload, KeepPartial, DiscardPartial,
                            Progress, Finished, Failed, AfterSession>;
using Actions = std::vector<Action>;

}  // namespace bplus
