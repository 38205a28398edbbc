/*
 * Bytes from the terminal pass through the modem, and apply() acts on its ModemOutput: text for
 * the terminal, bytes for the far end, a call answered or ended. network_ exists only during a
 * call and so is the call state itself. serveFarEnd() brings the network's output back through the
 * modem into toDte_, where it waits for takeToDte(). Nothing runs by itself: the caller must
 * tick() when nextDeadline() comes.
 */
#include "sim/sim_session.h"

#include "core/deadline.h"

#include <utility>

namespace {

// A flood goes out in pieces this large, this often: far faster than a modem
// line, to load the terminal's receiving side.
constexpr qsizetype kFloodPiece = 64 * 1024;
// One piece of 64 KiB each 10 ms is at most 6.25 MiB a second; a flood of 1 MiB takes 16 pieces.
constexpr qint64 kFloodPieceMs = 10;

}  // namespace

void SimSession::startWithoutModem(int road, qint64 now) {
  withModem_ = false;
  lineDropped_ = false;
  network_ = std::make_unique<AccessNetwork>(road, protocols_);
  network_->start(now);
  serveFarEnd(now);
}

void SimSession::fromDte(const QByteArray& bytes, qint64 now) {
  if (withModem_) {
    ModemOutput out;
    modem_.feed(bytes, now, out);
    apply(out, now);
  } else if (network_) {
    network_->feed(bytes, now);
  }
  serveFarEnd(now);
}

void SimSession::setDtr(bool on, qint64 now) {
  // The modem's DTR call hands back no output, so the tick after it collects any result.
  modem_.setDtr(on, now);
  tick(now);
}

void SimSession::setBreak(bool on, qint64 now) {
  // Only the change from off to on sends a break, so on, on, off sends one.
  const bool starts = on && !break_;
  break_ = on;
  if (starts && network_ && (!withModem_ || modem_.onLine())) {
    flood_.stop();
    network_->breakSignal(now);
  }
  serveFarEnd(now);
}

void SimSession::tick(qint64 now) {
  if (withModem_) {
    ModemOutput out;
    modem_.tick(now, out);
    apply(out, now);
  }
  serveFarEnd(now);
}

std::optional<qint64> SimSession::nextDeadline() const {
  return earliest({withModem_ ? modem_.nextDeadline() : std::nullopt,
                   network_ ? network_->nextDeadline() : std::nullopt,
                   network_ && flood_.running() ? std::optional<qint64>(floodAt_) : std::nullopt});
}

QByteArray SimSession::takeToDte() { return std::exchange(toDte_, {}); }

bool SimSession::clearToSend() const { return !withModem_ || modem_.powered(); }

bool SimSession::carrierDetect() const { return withModem_ ? modem_.carrierDetect() : network_ != nullptr; }

bool SimSession::inCall() const { return network_ != nullptr; }

void SimSession::connectNow(int road, qint64 now) {
  if (!withModem_) return;
  ModemOutput out;
  modem_.answerNow(road, now, out);
  apply(out, now);
  serveFarEnd(now);
}

void SimSession::dropCarrier(qint64 now) {
  if (!network_) return;
  // The network goes before the modem hears of the loss, so nothing the modem then puts out can
  // reach the old call.
  endCall();
  if (withModem_) {
    ModemOutput out;
    modem_.carrierLost(out);
    apply(out, now);
  } else {
    lineDropped_ = true;
  }
}

void SimSession::flood(qint64 bytes, qint64 now) {
  if (!network_ || bytes <= 0) return;
  // A flood already running keeps its pace: more bytes lengthen it but bring no piece forward.
  if (!flood_.running()) floodAt_ = now;
  flood_.add(bytes);
  serveFarEnd(now);
}

void SimSession::apply(const ModemOutput& out, qint64 now) {
  // The order matters when one output holds several events: the old call ends, the new one starts,
  // and only then are bytes fed, to the new network.
  toDte_ += out.toDte;
  if (out.callEnded) endCall();
  if (out.answeredBy) {
    network_ = std::make_unique<AccessNetwork>(*out.answeredBy, protocols_);
    network_->start(now);
  }
  if (network_ && !out.toRemote.isEmpty()) network_->feed(out.toRemote, now);
}

// What the far end has to send by now, then whether it has hung up.
void SimSession::serveFarEnd(qint64 now) {
  if (!network_) return;
  network_->tick(now);
  QByteArray bytes = network_->takeOutput(now);
  if (flood_.running() && now >= floodAt_) {
    bytes += flood_.next(kFloodPiece);
    floodAt_ = now + kFloodPieceMs;
  }
  // Output is taken even while the host is silent and then dropped, so a flood runs down unseen.
  if (!hostSilent_) toTerminal(bytes);
  // This comes last because dropCarrier() destroys network_, and the far end's final text must
  // precede the modem's report.
  if (network_->hungUp()) dropCarrier(now);
}

void SimSession::toTerminal(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  if (!withModem_) {
    toDte_ += bytes;
    return;
  }
  ModemOutput out;
  modem_.fromRemote(bytes, out);
  toDte_ += out.toDte;
}

void SimSession::endCall() {
  network_.reset();
  flood_.stop();
}
