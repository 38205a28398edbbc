#include "core/bplus/transport_params.h"

#include <algorithm>

namespace bplus {

namespace {

// With ten sequence digits shared by both directions, more than five packets
// outstanding could not be told from repeats of the previous window.
constexpr int kWidestWindow = 4;
constexpr int kLargestBlockUnits = 16;

int field(const QByteArray& body, int index) {
  return index < body.size() ? static_cast<quint8>(body.at(index)) : 0;
}

int blockUnits(int bs) { return bs == 0 ? 4 : std::min(bs, kLargestBlockUnits); }

}  // namespace

QByteArray TransportParams::encode() const {
  QByteArray out;
  for (const int v : {ws, wr, bs, cm, dq, tl}) out.append(static_cast<char>(v));
  out.append(quotes.masks());
  for (const int v : {dr, ur, fi}) out.append(static_cast<char>(v));
  return out;
}

TransportParams TransportParams::parse(const QByteArray& body) {
  TransportParams p;
  p.ws = field(body, 0);
  p.wr = field(body, 1);
  p.bs = field(body, 2);
  p.cm = field(body, 3);
  p.dq = field(body, 4);
  p.tl = field(body, 5);
  p.quotes = QuoteSet::fromMasks(body.mid(6, 8)).united(QuoteSet::minimal());
  p.dr = field(body, 14);
  p.ur = field(body, 15);
  p.fi = field(body, 16);
  return p;
}

Session negotiate(const TransportParams& own, const TransportParams& other) {
  Session s;
  s.sendWindow = std::clamp(std::min(own.ws, other.wr), 0, kWidestWindow);
  s.receiveWindow = std::clamp(std::min(own.wr, other.ws), 0, kWidestWindow);
  s.blockSize = 128 * std::min(blockUnits(own.bs), blockUnits(other.bs));
  s.check = std::min(own.cm, other.cm) >= 1 ? CheckMethod::Crc16 : CheckMethod::Checksum;
  s.quotes = own.quotes.united(other.quotes);
  s.downloadResume = std::min(own.dr, other.dr) >= 1;
  s.restartsOnMismatch = std::min(own.dr, other.dr) >= 2;
  s.fileInfo = std::min(own.fi, other.fi) >= 1;
  return s;
}

}  // namespace bplus
