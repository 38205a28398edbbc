#pragma once

#include "core/text_encoding.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

// What the far end still sends after a transfer that was cancelled or failed
// before its end, fed the bytes and the time (program milliseconds): all it
// had sent before it noticed, until its own cancel (a run of CAN, and the
// backspaces that wipe it from a shell's line) or until the line has been
// quiet for kQuietMs, and at the latest kMostMs after the tail began. None of
// it is the host's text but what follows the far end's cancel, and, when the
// line went quiet, the text that ended the stream from the start of a piece
// on: a sender that stops without a cancel of its own is followed by the
// host's prompt at once, written after the sender's last bytes by another
// program. (Data that happens to read as text can stand right before it, so
// only a piece's start tells where the prompt begins.)
class TransferTail {
 public:
  static constexpr qint64 kQuietMs = 1000;
  static constexpr qint64 kMostMs = 10'000;
  // The text that ends the stream counts from this many characters on (less
  // is as likely the last of the data), and is looked for in this many bytes.
  static constexpr qsizetype kFewestTextCharacters = 3;
  static constexpr qsizetype kMostTextBytes = 256;

  TransferTail(qint64 now, TextEncoding encoding) : start_(now), last_(now), encoding_(encoding) {}

  // The host's bytes once the far end's cancel has passed in these; nothing while all of them are the
  // transfer's.
  std::optional<QByteArray> feed(const QByteArray& bytes, qint64 now);
  // Nothing more of the transfer will come: the line has been quiet, or the tail took too long.
  bool over(qint64 now) const { return now >= nextDeadline(); }
  qint64 nextDeadline() const;
  // The host's text that ends what came, in the call's encoding: the
  // longest run of printable characters (and line ends, tabs, escapes) at
  // the end that begins where a piece began, when it is long enough; else nothing.
  QByteArray textAtTheEnd() const;

 private:
  qint64 start_;
  qint64 last_;
  TextEncoding encoding_;
  int cans_ = 0;  // CAN seen in a row
  bool cancelled_ = false;
  QByteArray end_;                 // the last kMostTextBytes bytes that came
  std::vector<qsizetype> pieces_;  // where pieces began in end_
};
