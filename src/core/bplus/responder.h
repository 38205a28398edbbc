#pragma once

#include "core/bplus/actions.h"
#include "core/bplus/packet_codec.h"
#include "core/bplus/packet_link.h"
#include "core/bplus/transport_params.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace bplus {

// What the engine reads, given by the program: the upload the user chose and
// a partial download kept from an earlier attempt.
class TransferFiles {
 public:
  virtual ~TransferFiles() = default;
  // The content of partialFileName(name) in the download folder; empty when none.
  virtual QByteArray partialDownload(const QString& name) = 0;
  // Opens the chosen upload; its size, or none when it cannot be read.
  virtual std::optional<qint64> openUpload(const QString& path) = 0;
  // The next bytes of the upload, empty at its end, none on a read error.
  virtual std::optional<QByteArray> readUpload(qsizetype maxBytes) = 0;
};

struct ResponderOptions {
  // The file the user chose to send: a session opened for a send answers the
  // host's `TU` with it, whatever name the `TU` repeats, and refuses a `TD`.
  // Empty for a receive, which refuses a `TU`.
  QString chosenUpload;
  TransportParams offer = defaultOffer();
  LinkTiming timing;

  // Send-ahead both ways, 2048-byte blocks, CRC-16, the minimal quote set,
  // download resume with the restart of a partial file that does not match
  // (`Tf`), and file information.
  static TransportParams defaultOffer();
};

// The terminal's side of a B Plus session, fed bytes from the line and the
// time; every call returns what the program must do (actions.h). It starts as
// if the host's ENQ had just come, so it answers at once, and it ends with
// Finished or Failed after which it does nothing more.
class Responder {
 public:
  Responder(TransferFiles& files, ResponderOptions options, qint64 now);

  // The answer to the ENQ that started the session.
  Actions start();
  Actions feed(const QByteArray& bytes, qint64 now);
  Actions tick(qint64 now);
  std::optional<qint64> nextDeadline() const;

  enum class Stop { UserAbort, CarrierLost };
  // The user hung up or the carrier went: the session fails at once.
  Actions stop(Stop why, qint64 now);

  bool running() const { return state_ != State::Done && state_ != State::Failed; }
  const Session& session() const { return link_.session(); }

 private:
  enum class State { Starting, Ready, Downloading, Uploading, Closing, Done, Failed };

  void frame(const Frame& f, qint64 now);
  void packet(const Frame& p, qint64 now);
  void params(const QByteArray& body, qint64 now);
  void transfer(const QByteArray& body, qint64 now);
  void download(const QByteArray& body, qint64 now);
  void upload(const QByteArray& body, qint64 now);
  void fileInfo(const QByteArray& body);
  void complete();
  void restartDownload();
  void data(const QByteArray& body);
  void fillUpload(qint64 now);
  void refuse(char code, FailCode why, const QString& reason, qint64 now);
  // The download is not the size the host announced: the host is told, the session fails.
  void wrongSize(const QString& reason);
  void fail(FailCode code, const QString& reason, std::optional<WrongSize> size = std::nullopt);
  void answerVersion(qint64 now);
  Actions flush();

  TransferFiles& files_;
  ResponderOptions options_;
  PacketDecoder decoder_;
  PacketLink link_;
  State state_ = State::Starting;
  int startRetries_ = 0;
  qint64 startDeadline_ = 0;
  QString name_;
  bool fileOpen_ = false;
  // Our `Tr` went out and the host has not yet gone on after the partial file.
  bool resumePending_ = false;
  qint64 bytes_ = 0;
  std::optional<qint64> total_;
  Actions actions_;
};

}  // namespace bplus
