#pragma once

#include "core/bplus/check_value.h"
#include "core/bplus/quote_set.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace bplus {

// `DLE B <seq digit> <type> <body> ETX <check>`, the body and the check
// quoted by `quotes`.
QByteArray encodePacket(int seq, char type, const QByteArray& body, const QuoteSet& quotes,
                        CheckMethod check);

// The parameter packet goes out with every control byte quoted and the
// standard checksum, whatever was agreed before.
QByteArray encodeParamsPacket(int seq, const QByteArray& body);

// One thing the other side sent.
struct Frame {
  enum class Kind {
    Packet,     // seq, type, body
    BadPacket,  // a packet arrived but its check or form is wrong
    Ack,        // DLE <digit>: seq
    Nak,
    Enq,
    Plus,   // DLE +, the B Plus mark of a version answer
    Wait,   // DLE ;
    Abort,  // four DLEs in a row
  };
  Kind kind;
  int seq = 0;
  char type = 0;
  QByteArray body;

  static Frame of(Kind kind, int seq = 0) { return Frame{kind, seq, 0, {}}; }
  bool operator==(const Frame&) const = default;
};

// Turns bytes from the line into frames, wherever the pieces are cut. Bytes
// outside a frame are line noise and skipped. A quoted byte is taken even
// when it is not in the agreed set, and `+` packets are always checked with
// the standard checksum, so a repeat of one still decodes after the exchange.
class PacketDecoder {
 public:
  static constexpr int kLargestBody = 2048;

  void setCheckMethod(CheckMethod method) { method_ = method; }
  std::vector<Frame> feed(const QByteArray& bytes);
  // Hands each frame to `take` as it completes and stops after the first one
  // `take` returns false for; returns how many bytes it used.
  qsizetype feed(const QByteArray& bytes, const std::function<bool(const Frame&)>& take);

 private:
  enum class State { Idle, AfterDle, Seq, Type, Body, BodyDle, Check, CheckDle };

  void step(quint8 c, std::vector<Frame>& out);
  void afterDle(quint8 c, std::vector<Frame>& out);
  void body(quint8 c, std::vector<Frame>& out);
  void bodyByte(quint8 c, std::vector<Frame>& out);
  void checkByte(quint8 c, std::vector<Frame>& out);
  void startPacket();
  void bad(std::vector<Frame>& out);

  CheckMethod method_ = CheckMethod::Checksum;
  State state_ = State::Idle;
  int dleRun_ = 0;
  int seq_ = 0;
  char type_ = 0;
  QByteArray body_;
  QByteArray check_;
  int checkSize_ = 1;
};

}  // namespace bplus
