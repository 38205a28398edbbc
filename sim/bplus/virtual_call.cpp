#include "sim/bplus/virtual_call.h"

#include "core/bplus/control_bytes.h"
#include "core/cp932.h"
#include "core/deadline.h"

#include <algorithm>

using namespace bplus;

namespace {

constexpr qint64 kAutoStartMs = 4500;
constexpr qint64 kSendPauseMs = 2000;

}  // namespace

VirtualCall::VirtualCall(int bitsPerSecond, qint64 roundTripMs)
    : toHost(bitsPerSecond, roundTripMs / 2), toTerminal(bitsPerSecond, roundTripMs / 2) {}

void VirtualCall::run(const QByteArray& command, qint64 limitMs) {
  uploading_ = command.startsWith("UPL");
  protocol_ = bplusHostProtocols(host)(command, out_, now);
  play(limitMs);
}

void VirtualCall::download(std::vector<LibraryFile> files, qint64 limitMs) {
  uploading_ = false;
  protocol_ = std::make_unique<BPlusHost>(*host, out_, std::move(files), now);
  play(limitMs);
}

void VirtualCall::play(qint64 limitMs) {
  const qint64 limit = now + limitMs;
  while (now <= limit) {
    if (cutAt_ && now >= *cutAt_) {
      toHost.cut();
      toTerminal.cut();
      cutAt_.reset();
    }
    const QByteArray atHost = toHost.take(now);
    if (protocol_ && !protocol_->finished()) {
      if (!atHost.isEmpty()) protocol_->feed(atHost, now);
      if (protocol_->nextDeadline() && *protocol_->nextDeadline() <= now) protocol_->tick(now);
    }
    toTerminal.put(out_.takeDue(now), now);
    terminalGets(toTerminal.take(now));
    if (engine_ && engine_->nextDeadline() && *engine_->nextDeadline() <= now) apply(engine_->tick(now));
    if (startAt_ && now >= *startAt_) startEngine();
    if (stop_ && now >= stop_->first) {
      if (engine_) apply(engine_->stop(stop_->second, now));
      stop_.reset();
    }
    if (quiet()) return;
    now = std::max(now + 1, nextEvent());
  }
}

// Outside a transfer the bytes go to the screen, where the program looks for
// the host's ENQ and its question for the upload's name.
void VirtualCall::terminalGets(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  if (engine_) return apply(engine_->feed(bytes, now));
  screen += bytes;
  if (uploading_) {
    if (!pathSent_) {
      pathSent_ = true;
      toHost.put(encodeCp932(options.chosenUpload) + '\r', now);
      startAt_ = now + kSendPauseMs;
    }
    return;
  }
  if (!startAt_ && bytes.contains(kEnq)) startAt_ = now + kAutoStartMs;
}

void VirtualCall::startEngine() {
  startAt_.reset();
  firstData.reset();
  started = now;
  engine_ = std::make_unique<Responder>(folder, options, now);
  apply(engine_->start());
}

void VirtualCall::apply(Actions actions) {
  QByteArray after;
  for (const Action& a : actions) {
    folder.apply(a);
    if (const auto* rest = std::get_if<AfterSession>(&a)) after = rest->bytes;
    if (const auto* send = std::get_if<SendBytes>(&a)) toHost.put(send->bytes, now);
    if (std::holds_alternative<WriteData>(a) && !firstData) firstData = now;
    const bool finished = std::holds_alternative<Finished>(a);
    if (const auto* failed = std::get_if<Failed>(&a))
      ends.push_back({.ok = false, .reason = failed->reason, .at = now, .wrongSize = failed->wrongSize});
    if (finished) ends.push_back({.ok = true, .reason = {}, .at = now, .wrongSize = std::nullopt});
  }
  if (engine_ && !engine_->running()) {
    session = engine_->session();
    engine_.reset();
  }
  terminalGets(after);
}

bool VirtualCall::quiet() const {
  return (!protocol_ || protocol_->finished()) && !engine_ && !startAt_ && !out_.nextDue() &&
         !toHost.nextArrival() && !toTerminal.nextArrival();
}

qint64 VirtualCall::nextEvent() const {
  return earliest({protocol_ && !protocol_->finished() ? protocol_->nextDeadline() : std::nullopt,
                   engine_ ? engine_->nextDeadline() : std::nullopt, out_.nextDue(), toHost.nextArrival(),
                   toTerminal.nextArrival(), startAt_,
                   stop_ ? std::optional<qint64>(stop_->first) : std::nullopt, cutAt_})
      .value_or(now + 1);
}
