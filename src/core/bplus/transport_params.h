#pragma once

#include "core/bplus/check_value.h"
#include "core/bplus/quote_set.h"

#include <QByteArray>

namespace bplus {

// One side's `+` packet, field by field as on the line (WS 0 means one
// packet outstanding, BS counts 128-byte units).
struct TransportParams {
  int ws = 0;
  int wr = 0;
  int bs = 4;
  int cm = 0;
  int dq = 0;
  int tl = 0;
  QuoteSet quotes = QuoteSet::minimal();
  int dr = 0;
  int ur = 0;
  int fi = 0;

  QByteArray encode() const;
  // Missing trailing fields are 0; a missing quote mask quotes nothing more
  // than the minimal set, which is always quoted.
  static TransportParams parse(const QByteArray& body);
};

// What both sides use once the parameters are exchanged.
struct Session {
  int sendWindow = 0;
  int receiveWindow = 0;
  int blockSize = 512;
  CheckMethod check = CheckMethod::Checksum;
  QuoteSet quotes = QuoteSet::minimal();
  bool downloadResume = false;
  // DR 2 on both sides: a partial file that does not match is answered with
  // `Tf` and the whole file, not with a failed session.
  bool restartsOnMismatch = false;
  bool fileInfo = false;

  bool operator==(const Session&) const = default;
};

// Both sides reach the same values: each window is bounded by the other
// side's opposite window, the rest by the smaller offer, quoting by the union.
Session negotiate(const TransportParams& own, const TransportParams& other);

}  // namespace bplus
