#include "sim/bplus/bplus_host.h"

#include "core/bplus/check_value.h"
#include "core/bplus/control_bytes.h"
#include "sim/host_output.h"
#include "sim/service_texts.h"

#include <QList>

#include <utility>

using namespace bplus;

namespace {

// The host asks with ENQ every few seconds, for long enough to outlast the
// terminal's pause before it answers.
constexpr qint64 kEnqEveryMs = 3000;
constexpr qint64 kEnqForMs = 30000;
// The next file's session opens when the terminal is back in terminal mode.
constexpr qint64 kBetweenFilesMs = 1000;
constexpr qint64 kAnswerMs = 300;
// After an upload the host still answers ENQ a little longer than the
// terminal waits before asking.
constexpr qint64 kLingerMarginMs = 5000;

}  // namespace

TransportParams BPlusHostKnobs::defaultParams() {
  TransportParams p;
  p.ws = 4;
  p.wr = 4;
  p.bs = 16;
  p.cm = 1;
  p.quotes = QuoteSet::fromMasks(QByteArrayLiteral("\x14\x00\xD4\x00\x00\x00\x00\x00"));
  p.dr = 2;
  p.fi = 1;
  return p;
}

BPlusHost::BPlusHost(BPlusHostSetup& setup, HostOutput& out, std::vector<LibraryFile> downloads, qint64 now)
    : setup_(setup),
      out_(out),
      files_(std::move(downloads)),
      state_(State::Enquiring),
      random_(setup.knobs.seed) {
  enquire(now);
}

BPlusHost::BPlusHost(BPlusHostSetup& setup, HostOutput& out, qint64 now)
    : setup_(setup), out_(out), state_(State::AskName), upload_(true), random_(setup.knobs.seed) {
  out_.say(now, service_text::cp932("\r\n送信するファイル名 > "), kAnswerMs);
}

void BPlusHost::enquire(qint64 now) {
  state_ = State::Enquiring;
  plusSeen_ = false;
  decoder_ = PacketDecoder();
  link_ = std::make_unique<PacketLink>(setup_.knobs.timing);
  enqAt_ = now;
  enqUntil_ = now + kEnqForMs;
  tick(now);
}

void BPlusHost::feed(const QByteArray& bytes, qint64 now) {
  if (state_ == State::AskName) {
    for (const char c : bytes) typed(c, now);
    return;
  }
  if (state_ == State::Done) return;
  const std::vector<Frame> frames = decoder_.feed(bytes);
  const bool typedText = typedAfterTransfer(bytes, !frames.empty());
  afterDle_ = bytes.endsWith(kDle);
  if (typedText) {
    unread_ = bytes;
    endSession(true, now);
    if (state_ != State::Done) unread_.clear();
    return;
  }
  for (const Frame& f : frames) {
    frame(f, now);
    if (state_ == State::Done) return;
  }
  if (link_->gaveUp()) return endSession(false, now);
  flush(now);
}

// The file name is typed as a line and echoed, as at the service's prompts.
void BPlusHost::typed(char c, qint64 now) {
  if (c == '\r') {
    if (uploadName_.isEmpty()) return;
    out_.say(now, QByteArrayLiteral("\r\n"));
    return enquire(now + kAnswerMs);
  }
  if (c == '\n') return;
  uploadName_.append(c);
  out_.say(now, QByteArray(1, c));
}

// Once the last packet is out the terminal may be back in terminal mode
// although the last ACK, its own or ours, was lost on the way. Text typed
// there, outside any frame, ends the transfer at once instead of after the
// time-outs that wait for that ACK.
bool BPlusHost::typedAfterTransfer(const QByteArray& bytes, bool framed) const {
  if ((state_ != State::Closing && state_ != State::Lingering) || framed || afterDle_) return false;
  bool text = false;
  for (const char c : bytes) {
    if (c == kDle || c == kEnq || c == kNak) return false;
    if (c == '\r' || static_cast<unsigned char>(c) >= 0x20) text = true;
  }
  return text;
}

void BPlusHost::frame(const Frame& f, qint64 now) {
  // A version answer while our `T C` waits for its ACK: the terminal took
  // the file, lost our ACK and is back in terminal mode taking our ENQ for a
  // new session. Carry on with that one.
  if (state_ == State::Closing && f.kind == Frame::Kind::Plus && !upload_) {
    flush(now);
    if (!closingOnly_) {
      ++setup_.record.sessionsOk;
      ++fileIndex_;
    }
    return enquire(now);
  }
  if (state_ == State::Lingering) {
    if (f.kind == Frame::Kind::Enq) link_->enq(now);
    return;
  }
  // Only a B Plus version answer starts the session; a classic B terminal
  // gets ENQ again. A second one before the parameters were agreed means the
  // first was damaged on the way: the session starts again from it.
  if (state_ == State::Enquiring || state_ == State::Params) {
    if (f.kind == Frame::Kind::Plus) {
      plusSeen_ = true;
      return;
    }
    if (f.kind == Frame::Kind::Ack && plusSeen_) {
      plusSeen_ = false;
      link_->begin(f.seq, now);
      link_->send('+', setup_.knobs.params.encode(), now);
      state_ = State::Params;
      return;
    }
    if (state_ == State::Enquiring) return;
  }
  switch (f.kind) {
    case Frame::Kind::Enq:
      return link_->enq(now);
    case Frame::Kind::Abort:
      return endSession(false, now);
    case Frame::Kind::Ack:
      if (setup_.knobs.dropAckEvery > 0 && ++acks_ % setup_.knobs.dropAckEvery == 0) return;
      link_->acknowledged(f.seq, now);
      break;
    case Frame::Kind::Nak:
      link_->nak(now);
      break;
    case Frame::Kind::Packet:
    case Frame::Kind::BadPacket:
      if (const std::optional<Frame> p = link_->receive(f, now)) packet(*p, now);
      break;
    case Frame::Kind::Wait:
      link_->hold(now);
      return;
    case Frame::Kind::Plus:
      return;
  }
  if (state_ == State::AwaitAnswer && link_->idle()) startSending(now);
  if (state_ == State::Sending) fill(now);
  if (state_ == State::Closing && link_->idle()) endSession(true, now);
}

void BPlusHost::packet(const Frame& p, qint64 now) {
  if (p.type == '+' && state_ == State::Params) return agreed(p.body, now);
  if (p.type == 'F') {
    link_->ack();
    return endSession(false, now);
  }
  if (p.type == 'T' && p.body.startsWith('r') && state_ == State::AwaitAnswer) return resume(p.body, now);
  if (p.type == 'N' && state_ == State::Receiving) {
    received_ += p.body;
    return link_->ack();
  }
  if (p.type == 'T' && p.body == "C" && state_ == State::Receiving) {
    if (setup_.keepUpload && !setup_.keepUpload(uploadName_, received_)) {
      link_->send('F', QByteArrayLiteral("I"), now);
      return endSession(false, now);
    }
    link_->ack();
    setup_.record.uploads[uploadName_] = received_;
    // Our ACK of `T C` may be lost: the terminal then asks with ENQ ENQ, and
    // only an answer lets it finish.
    return linger(now);
  }
  link_->send('F', QByteArrayLiteral("N"), now);
  endSession(false, now);
}

void BPlusHost::agreed(const QByteArray& body, qint64 now) {
  const Session session = negotiate(setup_.knobs.params, TransportParams::parse(body));
  link_->setSession(session);
  decoder_.setCheckMethod(session.check);
  link_->ack();
  if (upload_) {
    const QByteArray& named = setup_.knobs.uploadNameInRequest;
    link_->send('T', "UB" + (named.isEmpty() ? uploadName_ : named), now);
    received_.clear();
    state_ = State::Receiving;
    return;
  }
  if (fileIndex_ >= files_.size()) {
    // Nothing left to send: the session only closes again.
    closingOnly_ = true;
    link_->send('T', QByteArrayLiteral("C"), now);
    state_ = State::Closing;
    return;
  }
  link_->send('T', "DB" + files_.at(fileIndex_).name, now);
  offset_ = 0;
  state_ = State::AwaitAnswer;
}

// `T r <length> <CRC-16>`: the terminal holds the first <length> bytes; when
// they match ours the download goes on after them, else it starts over with
// `Tf` (DR 2) or fails with `F r` (DR 1).
void BPlusHost::resume(const QByteArray& body, qint64 now) {
  using Answer = BPlusHostKnobs::ResumeAnswer;
  if (setup_.knobs.resumeAnswer == Answer::Silence) {
    state_ = State::Done;
    return;
  }
  if (setup_.knobs.resumeAnswer == Answer::Refuse) {
    link_->send('F', QByteArrayLiteral("N"), now);
    return endSession(false, now);
  }
  const QList<QByteArray> fields = body.mid(1).split(' ');
  const QByteArray& data = files_.at(fileIndex_).data;
  bool lengthOk = false;
  bool crcOk = false;
  const qint64 length = fields.value(0).toLongLong(&lengthOk);
  const uint crc = fields.value(1).toUInt(&crcOk);
  if (setup_.knobs.resumeAnswer == Answer::Accept && lengthOk && length >= 0) {
    offset_ = length;
    return startSending(now);
  }
  const bool matches =
      lengthOk && crcOk && length >= 0 && length <= data.size() && crc16(data.left(length)) == crc;
  if (!matches && !link_->session().restartsOnMismatch) {
    link_->send('F', QByteArrayLiteral("r"), now);
    return endSession(false, now);
  }
  if (!matches) {
    // The whole file follows the terminal's acknowledgement.
    link_->send('T', QByteArrayLiteral("f"), now);
    offset_ = 0;
    return;
  }
  offset_ = length;
  startSending(now);
}

void BPlusHost::startSending(qint64 now) {
  const LibraryFile& file = files_.at(fileIndex_);
  const qint64 announced = setup_.knobs.announcedSize.value_or(file.data.size());
  if (link_->session().fileInfo) link_->send('T', "IB " + QByteArray::number(announced), now);
  state_ = State::Sending;
  fill(now);
}

void BPlusHost::fill(qint64 now) {
  const QByteArray& data = files_.at(fileIndex_).data;
  while (state_ == State::Sending && link_->hasRoom()) {
    if (offset_ >= data.size()) {
      link_->send('T', QByteArrayLiteral("C"), now);
      state_ = State::Closing;
      return;
    }
    const QByteArray block = data.mid(offset_, link_->session().blockSize);
    offset_ += block.size();
    link_->send('N', block, now);
  }
}

void BPlusHost::endSession(bool ok, qint64 now) {
  flush(now);
  // The user heard of a lingering upload's end when the lingering began.
  const bool told = state_ == State::Lingering;
  if (!closingOnly_) {
    (ok ? setup_.record.sessionsOk : setup_.record.sessionsFailed) += 1;
    if (ok && !upload_ && ++fileIndex_ < files_.size()) return enquire(now + kBetweenFilesMs);
  }
  state_ = State::Done;
  if (!told) tellEnd(ok, now);
}

void BPlusHost::tellEnd(bool ok, qint64 now) {
  out_.say(now, service_text::cp932(ok ? "\r\n転送を終了しました。\r\n" : "\r\n転送を中止しました。\r\n"),
           kBetweenFilesMs);
}

// The upload is complete and acknowledged: the user is told at once, and the
// service's prompt follows, while a terminal that missed our ACK still gets it
// again for its ENQ.
void BPlusHost::linger(qint64 now) {
  flush(now);
  state_ = State::Lingering;
  lingerUntil_ = now + setup_.knobs.timing.patienceMs + kLingerMarginMs;
  tellEnd(true, now);
}

void BPlusHost::tick(qint64 now) {
  if (state_ == State::Lingering) {
    if (now >= lingerUntil_) endSession(true, now);
    return;
  }
  if (state_ == State::Enquiring) {
    if (now >= enqUntil_) return endSession(false, now);
    if (now >= enqAt_) {
      say(now, QByteArray(1, kEnq));
      enqAt_ += kEnqEveryMs;
    }
    return;
  }
  if (state_ == State::AskName || state_ == State::Done) return;
  link_->tick(now);
  if (link_->gaveUp()) return endSession(false, now);
  flush(now);
}

std::optional<qint64> BPlusHost::nextDeadline() const {
  if (state_ == State::Enquiring) return enqAt_;
  if (state_ == State::Lingering) return lingerUntil_;
  if (state_ == State::AskName || state_ == State::Done) return std::nullopt;
  return link_->nextDeadline();
}

void BPlusHost::flush(qint64 now) {
  if (link_) say(now, link_->takeOutput());
}

void BPlusHost::say(qint64 now, QByteArray bytes) {
  if (bytes.isEmpty()) return;
  const BPlusHostKnobs& k = setup_.knobs;
  if (k.silentAfterBytes >= 0) {
    if (sentBytes_ >= k.silentAfterBytes) return;
    bytes.truncate(k.silentAfterBytes - sentBytes_);
  }
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const qint64 n = sentBytes_ + i + 1;
    const bool hit = (k.corruptEvery > 0 && n % k.corruptEvery == 0) ||
                     (k.corruptChance > 0 && chance(random_) < k.corruptChance);
    if (hit) bytes[i] = static_cast<char>(bytes.at(i) ^ 0x24);
  }
  sentBytes_ += bytes.size();
  out_.paced(now, bytes, k.delayMs);
}

HostProtocolFactory bplusHostProtocols(std::shared_ptr<BPlusHostSetup> setup) {
  return [setup](const QByteArray& command, HostOutput& out, qint64 now) -> std::unique_ptr<HostProtocol> {
    if (!command.endsWith("PROT:BPL")) return nullptr;
    if (command == "UPL PROT:BPL") return std::make_unique<BPlusHost>(*setup, out, now);
    if (command == "DOW ALL PROT:BPL") return std::make_unique<BPlusHost>(*setup, out, testLibrary(), now);
    if (command == "DOW NEW PROT:BPL") {
      return std::make_unique<BPlusHost>(*setup, out, std::vector<LibraryFile>{newestLibraryFile()}, now);
    }
    return nullptr;
  };
}
