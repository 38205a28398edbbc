#pragma once

#include "core/bplus/packet_codec.h"
#include "core/bplus/packet_link.h"
#include "core/bplus/transport_params.h"
#include "sim/bplus/test_library.h"
#include "sim/host_protocol.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

// How the simulated host misbehaves, for tests and the tool.
struct BPlusHostKnobs {
  // Every Nth byte the host sends is damaged (0: none)...
  int corruptEvery = 0;
  // ...or each byte with this probability, from `seed`.
  double corruptChance = 0.0;
  quint32 seed = 1;
  // Every Nth acknowledgement from the terminal is lost on the way (0: none).
  int dropAckEvery = 0;
  // Added before each thing the host says.
  qint64 delayMs = 0;
  // The host falls silent after sending this many bytes of a transfer, as
  // if the line had gone (negative: never).
  qint64 silentAfterBytes = -1;
  // The name the host's `TU` repeats, when it is not what the terminal typed
  // (upper-cased, shortened...).
  QByteArray uploadNameInRequest;
  // How the host answers the terminal's `Tr`: it checks the partial file (and
  // with DR 2 restarts from the beginning when it does not match), refuses
  // resuming altogether, falls silent, or goes on after whatever length the
  // terminal holds without checking it.
  enum class ResumeAnswer { Check, Refuse, Silence, Accept };
  ResumeAnswer resumeAnswer = ResumeAnswer::Check;
  // The size the host's `TI` announces, when it is not the file's own.
  std::optional<qint64> announcedSize;
  // The host's own offer: send-ahead both ways, 2048-byte blocks, CRC-16,
  // its usual quote set, resume with restart (DR 2) and file information.
  bplus::TransportParams params = defaultParams();
  bplus::LinkTiming timing;

  static bplus::TransportParams defaultParams();
};

// What the host's transfers have to show for themselves.
struct BPlusHostRecord {
  // Uploads received complete, by the name the terminal gave.
  std::map<QByteArray, QByteArray> uploads;
  int sessionsOk = 0;
  int sessionsFailed = 0;
};

struct BPlusHostSetup {
  BPlusHostKnobs knobs;
  BPlusHostRecord record;
  // Keeps a complete upload (the name as the terminal gave it) beyond the
  // record; false when it could not be kept, and the terminal is told.
  std::function<bool(const QByteArray& name, const QByteArray& data)> keepUpload;
};

// The service's side of B Plus. "DOW ALL PROT:BPL" downloads every file of
// the test library and "DOW NEW PROT:BPL" the newest, each in a session of
// its own opened by ENQ; "UPL PROT:BPL" asks for the name of the file to
// send, then has the terminal upload it with `TU` naming it back.
class BPlusHost : public HostProtocol {
 public:
  BPlusHost(BPlusHostSetup& setup, HostOutput& out, std::vector<LibraryFile> downloads, qint64 now);
  // An upload: first the question for the file name.
  BPlusHost(BPlusHostSetup& setup, HostOutput& out, qint64 now);

  void feed(const QByteArray& bytes, qint64 now) override;
  void tick(qint64 now) override;
  std::optional<qint64> nextDeadline() const override;
  bool finished() const override { return state_ == State::Done; }
  bool over() const override { return state_ == State::Done || state_ == State::Lingering; }
  QByteArray takeUnread() override { return std::exchange(unread_, {}); }

 private:
  enum class State { AskName, Enquiring, Params, AwaitAnswer, Sending, Closing, Receiving, Lingering, Done };

  void typed(char c, qint64 now);
  bool typedAfterTransfer(const QByteArray& bytes, bool framed) const;
  void enquire(qint64 now);
  void frame(const bplus::Frame& f, qint64 now);
  void packet(const bplus::Frame& p, qint64 now);
  void agreed(const QByteArray& body, qint64 now);
  void resume(const QByteArray& body, qint64 now);
  void startSending(qint64 now);
  void fill(qint64 now);
  void endSession(bool ok, qint64 now);
  void tellEnd(bool ok, qint64 now);
  void linger(qint64 now);
  void flush(qint64 now);
  void say(qint64 now, QByteArray bytes);

  BPlusHostSetup& setup_;
  HostOutput& out_;
  std::vector<LibraryFile> files_;
  size_t fileIndex_ = 0;
  State state_;
  bool upload_ = false;
  bool closingOnly_ = false;
  QByteArray uploadName_;
  QByteArray received_;
  qint64 enqAt_ = 0;
  qint64 enqUntil_ = 0;
  qint64 lingerUntil_ = 0;
  bool plusSeen_ = false;
  bool afterDle_ = false;
  QByteArray unread_;
  bplus::PacketDecoder decoder_;
  std::unique_ptr<bplus::PacketLink> link_;
  qint64 offset_ = 0;
  qint64 sentBytes_ = 0;
  qint64 acks_ = 0;
  std::mt19937 random_;
};

// The factory the simulated service uses for "PROT:BPL" commands, with the
// knobs and the record of `setup`.
HostProtocolFactory bplusHostProtocols(std::shared_ptr<BPlusHostSetup> setup);
