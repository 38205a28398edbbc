#include "core/bplus/responder.h"

#include "core/bplus/bplus_log.h"
#include "core/bplus/check_value.h"
#include "core/bplus/control_bytes.h"
#include "core/bplus/file_names.h"
#include "core/cp932.h"

#include <algorithm>
#include <utility>

namespace bplus {

namespace {

QString failureText(const QByteArray& body) {
  static constexpr std::pair<char, const char*> kCodes[] = {
      {'A', "aborted by the user"}, {'C', "out of space"},  {'E', "error"},
      {'I', "input/output error"},  {'M', "file missing"},  {'N', "packet type not supported"},
      {'S', "sequence error"},      {'r', "cannot resume"},
  };
  const char code = body.isEmpty() ? 'E' : body.at(0);
  for (const auto& [c, text] : kCodes) {
    if (c == code) return QStringLiteral("the host failed the transfer: ") + QString::fromLatin1(text);
  }
  return QStringLiteral("the host failed the transfer");
}

// The first decimal number of a `TI` body is the file's length.
std::optional<qint64> fileLength(const QByteArray& fields) {
  qsizetype at = 0;
  while (at < fields.size() && !(fields.at(at) >= '0' && fields.at(at) <= '9')) ++at;
  qsizetype end = at;
  while (end < fields.size() && fields.at(end) >= '0' && fields.at(end) <= '9') ++end;
  bool ok = false;
  const qint64 length = fields.mid(at, end - at).toLongLong(&ok);
  return ok ? std::optional<qint64>(length) : std::nullopt;
}

}  // namespace

TransportParams ResponderOptions::defaultOffer() {
  TransportParams p;
  p.ws = 4;
  p.wr = 4;
  p.bs = 16;
  p.cm = 1;
  p.dr = 2;
  p.fi = 1;
  return p;
}

Responder::Responder(TransferFiles& files, ResponderOptions options, qint64 now)
    : files_(files), options_(std::move(options)), link_(options_.timing) {
  startDeadline_ = now;
}

Actions Responder::start() {
  answerVersion(startDeadline_);
  return flush();
}

// DLE + + DLE 0: "B Plus, and my first sequence digit is 0".
void Responder::answerVersion(qint64 now) {
  link_.begin(0, now);
  startDeadline_ = now + options_.timing.patienceMs;
  actions_.push_back(
      SendBytes{QByteArrayLiteral("\x10++\x10"
                                  "0")});
}

Actions Responder::feed(const QByteArray& bytes, qint64 now) {
  if (!running()) return {};
  const qsizetype used = decoder_.feed(bytes, [&](const Frame& f) {
    frame(f, now);
    return running();
  });
  if (running() && link_.gaveUp()) fail(FailCode::NoAnswer, QStringLiteral("the host stopped answering"));
  Actions out = flush();
  if (used < bytes.size()) {
    const auto end = std::find_if(out.begin(), out.end(), [](const Action& a) {
      return std::holds_alternative<Finished>(a) || std::holds_alternative<Failed>(a);
    });
    out.insert(end, AfterSession{bytes.mid(used)});
  }
  return out;
}

void Responder::frame(const Frame& f, qint64 now) {
  switch (f.kind) {
    case Frame::Kind::Enq:
      if (state_ == State::Starting) return answerVersion(now);
      return link_.enq(now);
    case Frame::Kind::Abort:
      return fail(FailCode::HostAborted, QStringLiteral("the host aborted the transfer"));
    case Frame::Kind::Ack:
      link_.acknowledged(f.seq, now);
      break;
    case Frame::Kind::Nak:
      qCDebug(lcBPlus) << "the host asked for a resend";
      link_.nak(now);
      break;
    case Frame::Kind::Packet:
    case Frame::Kind::BadPacket:
      if (const std::optional<Frame> p = link_.receive(f, now)) packet(*p, now);
      break;
    case Frame::Kind::Wait:
      link_.hold(now);
      return;
    case Frame::Kind::Plus:
      return;
  }
  if (state_ == State::Uploading) fillUpload(now);
  if (state_ == State::Closing && link_.idle()) {
    state_ = State::Done;
    actions_.push_back(Finished{});
  }
}

void Responder::packet(const Frame& p, qint64 now) {
  qCDebug(lcBPlus) << "packet" << QByteArray(1, p.type) << "of" << p.body.size() << "bytes";
  switch (p.type) {
    case '+':
      return params(p.body, now);
    case 'T':
      return transfer(p.body, now);
    case 'N':
      if (state_ != State::Downloading)
        return refuse('S', FailCode::Protocol, QStringLiteral("data outside a download"), now);
      return data(p.body);
    case 'F':
      link_.ack();
      return fail(FailCode::HostFailed, failureText(p.body));
    default:
      return refuse('N', FailCode::Protocol, QStringLiteral("the host sent an unknown packet type"), now);
  }
}

// Our own parameters answer the host's (and acknowledge them); the packet
// after them already uses what both sides agreed.
void Responder::params(const QByteArray& body, qint64 now) {
  const TransportParams host = TransportParams::parse(body);
  link_.send('+', options_.offer.encode(), now);
  const Session session = negotiate(options_.offer, host);
  link_.setSession(session);
  decoder_.setCheckMethod(session.check);
  if (state_ == State::Starting) state_ = State::Ready;
}

void Responder::transfer(const QByteArray& body, qint64 now) {
  const char what = body.isEmpty() ? 0 : body.at(0);
  if (what == 'D' && state_ == State::Ready) return download(body, now);
  if (what == 'U' && state_ == State::Ready) return upload(body, now);
  if (what == 'f' && state_ == State::Downloading && resumePending_) return restartDownload();
  if (what == 'I' && state_ == State::Downloading) return fileInfo(body);
  if (what == 'C' && (state_ == State::Downloading || state_ == State::Ready)) return complete();
  refuse('N', FailCode::Protocol, QStringLiteral("unexpected transfer request"), now);
}

// `T D <type> <name>`. Text and binary are both stored as they come. Only a
// session opened for a receive has a download folder to write in.
void Responder::download(const QByteArray& body, qint64 now) {
  if (!options_.chosenUpload.isEmpty())
    return refuse('E', FailCode::Refused, QStringLiteral("refused a download in a session opened for a send"),
                  now);
  const QString offered = Cp932Decoder().decode(body.mid(2));
  const std::optional<QString> name = downloadFileName(offered);
  if (!name)
    return refuse('E', FailCode::Refused, QStringLiteral("refused the download name \"%1\"").arg(offered),
                  now);
  name_ = *name;
  const QByteArray partial = link_.session().downloadResume ? files_.partialDownload(name_) : QByteArray();
  state_ = State::Downloading;
  fileOpen_ = true;
  bytes_ = partial.size();
  actions_.push_back(OpenDownload{name_, bytes_});
  if (partial.isEmpty()) return link_.ack();
  // `T r <length> <CRC-16>` instead of the ACK: the host checks our partial
  // copy against its file and continues after it, or answers `Tf` and sends
  // the whole file, or fails the session.
  resumePending_ = true;
  link_.send('T', "r" + QByteArray::number(partial.size()) + ' ' + QByteArray::number(crc16(partial)), now);
}

// A size below what is here already cannot be the file's: either the data
// went beyond it, or the host went along with a resume from a partial file
// longer than the whole, which must not become the download.
void Responder::fileInfo(const QByteArray& body) {
  total_ = fileLength(body.mid(1));
  if (total_ && bytes_ > *total_)
    return wrongSize(QStringLiteral("the announced size is below what is here"));
  link_.ack();
  actions_.push_back(Progress{bytes_, total_});
}

// `Tf`: the partial file does not match the host's; the whole file follows.
void Responder::restartDownload() {
  resumePending_ = false;
  bytes_ = 0;
  actions_.push_back(DiscardPartial{name_});
  actions_.push_back(OpenDownload{name_, 0});
  link_.ack();
}

// What came is written before it is judged: the partial file keeps every byte received.
void Responder::data(const QByteArray& body) {
  resumePending_ = false;
  bytes_ += body.size();
  actions_.push_back(WriteData{body});
  actions_.push_back(Progress{bytes_, total_});
  if (total_ && bytes_ > *total_) return wrongSize(QStringLiteral("more data than the announced size"));
  link_.ack();
}

void Responder::complete() {
  if (fileOpen_ && total_ && bytes_ != *total_)
    return wrongSize(QStringLiteral("the download ended short of the announced size"));
  link_.ack();
  if (fileOpen_) actions_.push_back(FinishDownload{name_});
  fileOpen_ = false;
  state_ = State::Done;
  actions_.push_back(Finished{});
}

// `T U <type> <name>`: the host repeats the name the program typed for it,
// perhaps upper-cased or shortened. The chosen file is the only one a send
// may read, so it answers whatever the name; the first data packet is the answer.
void Responder::upload(const QByteArray&, qint64 now) {
  if (options_.chosenUpload.isEmpty())
    return refuse('M', FailCode::Refused,
                  QStringLiteral("refused an upload in a session opened for a receive"), now);
  const std::optional<qint64> size = files_.openUpload(options_.chosenUpload);
  if (!size)
    return refuse('I', FailCode::FileProblem, QStringLiteral("cannot read \"%1\"").arg(options_.chosenUpload),
                  now);
  total_ = *size;
  state_ = State::Uploading;
  fillUpload(now);
}

void Responder::fillUpload(qint64 now) {
  while (state_ == State::Uploading && link_.hasRoom()) {
    const std::optional<QByteArray> chunk = files_.readUpload(link_.session().blockSize);
    if (!chunk) return refuse('I', FailCode::FileProblem, QStringLiteral("cannot read the upload"), now);
    if (chunk->isEmpty()) {
      link_.send('T', QByteArrayLiteral("C"), now);
      state_ = State::Closing;
      return;
    }
    link_.send('N', *chunk, now);
    bytes_ += chunk->size();
    actions_.push_back(Progress{bytes_, total_});
  }
}

void Responder::refuse(char code, FailCode why, const QString& reason, qint64 now) {
  link_.send('F', QByteArray(1, code), now);
  fail(why, reason);
}

// The host may have packets under way ahead of the one at fault, and would
// take an F packet numbered among them for a repeat: the four DLEs end its
// session wherever it stands.
void Responder::wrongSize(const QString& reason) {
  actions_.push_back(SendBytes{QByteArray(4, kDle)});
  fail(FailCode::WrongSize, reason,
       WrongSize{.received = bytes_, .announced = total_.value_or(0), .partialDiscarded = resumePending_});
}

// A partial file the host never went on after would only fail the same way
// next time: it goes, and the next download of the file starts afresh.
void Responder::fail(FailCode code, const QString& reason, std::optional<WrongSize> size) {
  qCDebug(lcBPlus) << "transfer failed:" << failCodeName(code) << reason;
  if (fileOpen_ && resumePending_) actions_.push_back(DiscardPartial{name_});
  if (fileOpen_ && !resumePending_) actions_.push_back(KeepPartial{name_});
  fileOpen_ = false;
  state_ = State::Failed;
  actions_.push_back(Failed{.code = code, .reason = reason, .wrongSize = size});
}

Actions Responder::tick(qint64 now) {
  if (!running()) return {};
  if (state_ == State::Starting) {
    if (now >= startDeadline_) {
      if (++startRetries_ > options_.timing.mostRetries) {
        fail(FailCode::NoAnswer, QStringLiteral("the host never started the transfer"));
      } else {
        answerVersion(now);
      }
    }
    return flush();
  }
  link_.tick(now);
  if (link_.gaveUp()) fail(FailCode::NoAnswer, QStringLiteral("the host stopped answering"));
  return flush();
}

std::optional<qint64> Responder::nextDeadline() const {
  if (!running()) return std::nullopt;
  return state_ == State::Starting ? std::optional<qint64>(startDeadline_) : link_.nextDeadline();
}

Actions Responder::stop(Stop why, qint64) {
  if (!running()) return {};
  if (why == Stop::UserAbort) actions_.push_back(SendBytes{QByteArray(4, kDle)});
  if (why == Stop::UserAbort) {
    fail(FailCode::UserAbort, QStringLiteral("aborted by the user"));
  } else {
    fail(FailCode::CarrierLost, QStringLiteral("the carrier was lost"));
  }
  return flush();
}

// What the link queued for the line goes first: the last ACK must still
// leave when the session ends with this call.
Actions Responder::flush() {
  Actions out;
  const QByteArray bytes = link_.takeOutput();
  if (!bytes.isEmpty()) out.push_back(SendBytes{bytes});
  for (Action& a : actions_) out.push_back(std::move(a));
  actions_.clear();
  return out;
}

}  // namespace bplus
