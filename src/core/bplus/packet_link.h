#pragma once

#include "core/bplus/packet_codec.h"
#include "core/bplus/transport_params.h"

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <optional>

namespace bplus {

struct LinkTiming {
  // How long a side waits for the other before it asks again (ENQ ENQ when
  // packets are unacknowledged, its last ACK when it waits for packets).
  qint64 patienceMs = 10000;
  // Asking again this many times in a row without an answer ends the session.
  int mostRetries = 10;
};

// The packet layer both ends share once a session has begun: sequence
// digits, the send-ahead window, acknowledgements, repeats, the ENQ ENQ
// resynchronisation and the time-outs. It queues what goes on the line in
// output(); the side above it decides what packets mean and when to
// acknowledge them.
class PacketLink {
 public:
  explicit PacketLink(LinkTiming timing = {}) : timing_(timing) {}

  // The first sequence digit is the one of the version answer.
  void begin(int firstSeq, qint64 now);
  bool begun() const { return begun_; }
  void setSession(const Session& session);
  const Session& session() const { return session_; }

  // Numbers, encodes and sends the packet as soon as the window allows.
  void send(char type, const QByteArray& body, qint64 now);
  // True when another data packet would go out at once.
  bool hasRoom() const;
  // Nothing waits to be sent or to be acknowledged.
  bool idle() const { return waiting_.empty() && unacked_.empty(); }

  // A new packet in sequence is returned for the side above; a repeat is
  // answered here, a bad or unexpected one NAKed once. A new packet from the
  // other side also acknowledges everything we sent before it.
  std::optional<Frame> receive(const Frame& packet, qint64 now);
  void acknowledged(int seq, qint64 now);
  void nak(qint64 now);
  // Answers the other side's question with our last acknowledgement.
  void enq(qint64 now);
  // Acknowledges the packet last received.
  void ack();
  // The other side asked us to wait (DLE ;): it is still there.
  void hold(qint64 now) { deadline_ = now + timing_.patienceMs; }

  void tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  bool gaveUp() const { return gaveUp_; }

  QByteArray takeOutput();

 private:
  struct Sent {
    int seq;
    QByteArray wire;
  };

  void pump(qint64 now);
  void resync(qint64 now);
  void progress(qint64 now);
  bool isRepeat(int seq) const;

  // Acknowledged packets kept for a while, in case the ACK was a damaged digit.
  static constexpr size_t kRecentKept = 5;

  LinkTiming timing_;
  Session session_;
  bool begun_ = false;
  int lastSeq_ = 0;
  int lastReceived_ = 0;
  std::deque<Sent> waiting_;
  std::deque<Sent> unacked_;
  std::deque<Sent> recent_;
  bool resyncing_ = false;
  bool nakSent_ = false;
  int retries_ = 0;
  bool gaveUp_ = false;
  qint64 deadline_ = 0;
  QByteArray out_;
};

}  // namespace bplus
