#include "core/bplus/packet_codec.h"

#include "core/bplus/control_bytes.h"

namespace bplus {

namespace {

constexpr int kAbortDles = 4;

bool isDigit(quint8 c) { return c >= '0' && c <= '9'; }

}  // namespace

QByteArray encodePacket(int seq, char type, const QByteArray& body, const QuoteSet& quotes,
                        CheckMethod check) {
  QByteArray out;
  out.reserve(body.size() + body.size() / 16 + 8);
  out.append(kDle);
  out.append('B');
  out.append(seqDigit(seq));
  out.append(type);
  CheckValue value(check);
  value.add(static_cast<quint8>(seqDigit(seq)));
  value.add(static_cast<quint8>(type));
  for (const char b : body) {
    quotes.append(out, static_cast<quint8>(b));
    value.add(static_cast<quint8>(b));
  }
  out.append(kEtx);
  value.add(static_cast<quint8>(kEtx));
  for (const char b : value.bytes()) quotes.append(out, static_cast<quint8>(b));
  return out;
}

QByteArray encodeParamsPacket(int seq, const QByteArray& body) {
  return encodePacket(seq, '+', body, QuoteSet::allControls(), CheckMethod::Checksum);
}

std::vector<Frame> PacketDecoder::feed(const QByteArray& bytes) {
  std::vector<Frame> out;
  for (const char b : bytes) step(static_cast<quint8>(b), out);
  return out;
}

qsizetype PacketDecoder::feed(const QByteArray& bytes, const std::function<bool(const Frame&)>& take) {
  std::vector<Frame> out;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    step(static_cast<quint8>(bytes.at(i)), out);
    for (const Frame& f : out) {
      if (!take(f)) return i + 1;
    }
    out.clear();
  }
  return bytes.size();
}

void PacketDecoder::step(quint8 c, std::vector<Frame>& out) {
  dleRun_ = c == static_cast<quint8>(kDle) ? dleRun_ + 1 : 0;
  if (dleRun_ == kAbortDles) {
    dleRun_ = 0;
    state_ = State::Idle;
    out.push_back(Frame::of(Frame::Kind::Abort));
    return;
  }
  // A raw ENQ is never part of a packet: the sender is asking where we are.
  if (c == static_cast<quint8>(kEnq) && state_ != State::Idle) {
    state_ = State::Idle;
    out.push_back(Frame::of(Frame::Kind::Enq));
    return;
  }
  switch (state_) {
    case State::Idle:
      if (c == static_cast<quint8>(kDle)) state_ = State::AfterDle;
      if (c == static_cast<quint8>(kEnq)) out.push_back(Frame::of(Frame::Kind::Enq));
      if (c == static_cast<quint8>(kNak)) out.push_back(Frame::of(Frame::Kind::Nak));
      return;
    case State::AfterDle:
      return afterDle(c, out);
    case State::Seq:
      if (!isDigit(c)) return bad(out);
      seq_ = c - '0';
      state_ = State::Type;
      return;
    case State::Type:
      if (c == static_cast<quint8>(kDle)) return bad(out);
      type_ = static_cast<char>(c);
      state_ = State::Body;
      return;
    case State::Body:
      return body(c, out);
    case State::BodyDle: {
      const int plain = unquote(c);
      if (plain < 0) return bad(out);
      state_ = State::Body;
      return bodyByte(static_cast<quint8>(plain), out);
    }
    case State::Check:
      if (c == static_cast<quint8>(kDle)) {
        state_ = State::CheckDle;
        return;
      }
      return checkByte(c, out);
    case State::CheckDle: {
      const int plain = unquote(c);
      if (plain < 0) return bad(out);
      return checkByte(static_cast<quint8>(plain), out);
    }
  }
}

void PacketDecoder::afterDle(quint8 c, std::vector<Frame>& out) {
  state_ = State::Idle;
  if (c == 'B') return startPacket();
  if (isDigit(c)) return out.push_back(Frame::of(Frame::Kind::Ack, c - '0'));
  if (c == '+') return out.push_back(Frame::of(Frame::Kind::Plus));
  if (c == ';') return out.push_back(Frame::of(Frame::Kind::Wait));
  if (c == static_cast<quint8>(kDle)) state_ = State::AfterDle;
  if (c == static_cast<quint8>(kNak)) out.push_back(Frame::of(Frame::Kind::Nak));
}

void PacketDecoder::body(quint8 c, std::vector<Frame>& out) {
  if (c == static_cast<quint8>(kDle)) {
    state_ = State::BodyDle;
    return;
  }
  if (c == static_cast<quint8>(kEtx)) {
    checkSize_ = CheckValue::size(type_ == '+' ? CheckMethod::Checksum : method_);
    check_.clear();
    state_ = State::Check;
    return;
  }
  bodyByte(c, out);
}

// Quoted or not, a byte past the largest block makes the packet bad: a damaged
// or hostile stream cannot grow a body without bound.
void PacketDecoder::bodyByte(quint8 c, std::vector<Frame>& out) {
  if (body_.size() >= kLargestBody) return bad(out);
  body_.append(static_cast<char>(c));
}

void PacketDecoder::checkByte(quint8 c, std::vector<Frame>& out) {
  check_.append(static_cast<char>(c));
  if (check_.size() < checkSize_) {
    state_ = State::Check;
    return;
  }
  state_ = State::Idle;
  CheckValue value(type_ == '+' ? CheckMethod::Checksum : method_);
  value.add(static_cast<quint8>(seqDigit(seq_)));
  value.add(static_cast<quint8>(type_));
  value.add(body_);
  value.add(static_cast<quint8>(kEtx));
  if (value.bytes() != check_) return bad(out);
  out.push_back({Frame::Kind::Packet, seq_, type_, body_});
}

void PacketDecoder::startPacket() {
  state_ = State::Seq;
  body_.clear();
}

void PacketDecoder::bad(std::vector<Frame>& out) {
  state_ = State::Idle;
  out.push_back(Frame::of(Frame::Kind::BadPacket));
}

}  // namespace bplus
