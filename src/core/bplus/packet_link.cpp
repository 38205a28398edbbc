/*
 * Keeps a numbered packet exchange going over a line that can lose or damage bytes. An outgoing
 * packet is numbered and encoded once, then moves through waiting_ until the window has room,
 * unacked_ while it is on the line, and recent_ after its ACK. Packets and ACKs coming in free the
 * window, and tick asks again once deadline_ has passed. Bytes gather in out_ until takeOutput,
 * and giving up only sets gaveUp_, which the caller has to poll.
 */
#include "core/bplus/packet_link.h"

#include "core/bplus/bplus_log.h"
#include "core/bplus/control_bytes.h"

#include <algorithm>
#include <utility>

namespace bplus {

void PacketLink::begin(int firstSeq, qint64 now) {
  begun_ = true;
  lastSeq_ = firstSeq;
  lastReceived_ = firstSeq;
  waiting_.clear();
  unacked_.clear();
  recent_.clear();
  resyncing_ = false;
  nakSent_ = false;
  retries_ = 0;
  gaveUp_ = false;
  deadline_ = now + timing_.patienceMs;
}

// Packets already encoded keep the quoting and check they were built with; only later sends use
// the new session.
void PacketLink::setSession(const Session& session) { session_ = session; }

void PacketLink::send(char type, const QByteArray& body, qint64 now) {
  // Both directions share one numbering: lastSeq_ moves on here and for each new packet received.
  lastSeq_ = nextSeq(lastSeq_);
  const QByteArray wire = type == '+' ? encodeParamsPacket(lastSeq_, body)
                                      : encodePacket(lastSeq_, type, body, session_.quotes, session_.check);
  waiting_.push_back({lastSeq_, wire});
  pump(now);
}

bool PacketLink::hasRoom() const {
  // Because of the <=, a sendWindow of 0 still lets one packet out, and 4 lets five be
  // unacknowledged.
  return !resyncing_ && waiting_.empty() && static_cast<int>(unacked_.size()) <= session_.sendWindow;
}

void PacketLink::pump(qint64 now) {
  while (!resyncing_ && !waiting_.empty() && static_cast<int>(unacked_.size()) <= session_.sendWindow) {
    if (unacked_.empty()) deadline_ = now + timing_.patienceMs;
    out_ += waiting_.front().wire;
    unacked_.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
}

bool PacketLink::isRepeat(int seq) const {
  // With lastReceived_ 5 and a receiveWindow of 4, digit 5 gives 0 and digit 1 gives 4, both
  // repeats.
  const int back = (lastReceived_ - seq + kSequenceCount) % kSequenceCount;
  return back <= session_.receiveWindow;
}

std::optional<Frame> PacketLink::receive(const Frame& packet, qint64 now) {
  if (packet.kind == Frame::Kind::Packet && packet.seq == nextSeq(lastSeq_)) {
    lastSeq_ = lastReceived_ = packet.seq;
    nakSent_ = false;
    resyncing_ = false;
    unacked_.clear();
    recent_.clear();
    progress(now);
    pump(now);
    return packet;
  }
  if (packet.kind == Frame::Kind::Packet && isRepeat(packet.seq)) {
    // Our answer to it was lost: an answering packet goes again, or else the ACK.
    if (unacked_.empty()) {
      ack();
    } else {
      for (const Sent& s : unacked_) out_ += s.wire;
    }
    return std::nullopt;
  }
  // After one NAK the rest of a send-ahead window is out of sequence too; the
  // sender's ENQ ENQ sorts it out.
  if (!nakSent_) {
    out_.append(kNak);
    nakSent_ = true;
  }
  return std::nullopt;
}

void PacketLink::acknowledged(int seq, qint64 now) {
  const auto bySeq = [seq](const Sent& s) { return s.seq == seq; };
  const auto it = std::find_if(unacked_.begin(), unacked_.end(), bySeq);
  if (it != unacked_.end()) {
    // An ACK covers all packets up to its number: with 1 to 5 unacknowledged, ACK 3 moves 1, 2 and
    // 3. The copy must precede the erase, which invalidates the iterator.
    recent_.insert(recent_.end(), unacked_.begin(), it + 1);
    unacked_.erase(unacked_.begin(), it + 1);
    while (recent_.size() > kRecentKept) recent_.pop_front();
    progress(now);
  } else if (resyncing_) {
    // An ACK carries no check: a damaged digit may have acknowledged packets
    // the other side never got. Its answer to ENQ ENQ names where it really is.
    const auto back = std::find_if(recent_.begin(), recent_.end(), bySeq);
    if (back != recent_.end()) {
      // If 3 was acknowledged by mistake and the answer now names 1, then 2 and 3 return ahead of
      // 4, in sending order.
      unacked_.insert(unacked_.begin(), back + 1, recent_.end());
      recent_.erase(back + 1, recent_.end());
    }
  }
  if (resyncing_) {
    resyncing_ = false;
    for (const Sent& s : unacked_) out_ += s.wire;
    deadline_ = now + timing_.patienceMs;
  }
  pump(now);
}

void PacketLink::nak(qint64 now) {
  // During a resync the awaited ACK already resends everything unacknowledged, so a NAK adds
  // nothing.
  if (!resyncing_ && !unacked_.empty()) resync(now);
}

void PacketLink::resync(qint64 now) {
  if (retries_ >= timing_.mostRetries) {
    gaveUp_ = true;
    return;
  }
  out_.append(kEnq);
  out_.append(kEnq);
  resyncing_ = true;
  ++retries_;
  qCDebug(lcBPlus) << "resynchronising, try" << retries_;
  deadline_ = now + timing_.patienceMs;
}

void PacketLink::enq(qint64 now) {
  nakSent_ = false;
  ack();
  deadline_ = now + timing_.patienceMs;
}

void PacketLink::ack() {
  out_.append(kDle);
  out_.append(seqDigit(lastReceived_));
}

void PacketLink::progress(qint64 now) {
  retries_ = 0;
  deadline_ = now + timing_.patienceMs;
}

void PacketLink::tick(qint64 now) {
  if (!begun_ || now < deadline_) return;
  if (!unacked_.empty()) return resync(now);
  // With the default timing and prompt ticks, ten repeats go out 10 seconds apart and the eleventh
  // expiry gives up.
  if (retries_ >= timing_.mostRetries) {
    gaveUp_ = true;
    return;
  }
  ++retries_;
  qCDebug(lcBPlus) << "no word from the host, acknowledging again, try" << retries_;
  ack();
  deadline_ = now + timing_.patienceMs;
}

std::optional<qint64> PacketLink::nextDeadline() const {
  if (!begun_) return std::nullopt;
  return deadline_;
}

QByteArray PacketLink::takeOutput() { return std::exchange(out_, {}); }

}  // namespace bplus
