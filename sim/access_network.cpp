#include "sim/access_network.h"

#include "core/deadline.h"
#include "sim/service_host.h"

#include <utility>

namespace {

// The first prompt comes a moment after "CONNECT", never together with it:
// the terminal waits for the two one after the other.
constexpr qint64 kFirstPromptMs = 1500;
constexpr qint64 kAnswerMs = 200;
constexpr qint64 kIdleDropMs = 5000;

QByteArray networkName(int road) {
  return road == 7 ? "NIFTY-ROAD7" : "FENICS-ROAD" + QByteArray::number(road);
}

}  // namespace

AccessNetwork::AccessNetwork(int road, HostProtocolFactory protocols)
    : road_(road), protocols_(std::move(protocols)) {}

AccessNetwork::~AccessNetwork() = default;

void AccessNetwork::start(qint64 now) {
  const QByteArray banner = "\r\n" + networkName(road_) + "\r\n";
  switch (road_) {
    case 2:
      state_ = State::Attention;
      return;
    case 5:
      state_ = State::Prompt;
      quiet_ = true;
      return;
    case 7:
      state_ = State::HostName;
      out_.say(now, banner + "\r\nHOST NAME:", kFirstPromptMs);
      return;
    default:
      state_ = State::Prompt;
      out_.say(now, banner + prompt(), kFirstPromptMs);
      return;
  }
}

QByteArray AccessNetwork::prompt() const { return quiet_ ? QByteArray() : QByteArrayLiteral("*"); }

void AccessNetwork::feed(const QByteArray& bytes, qint64 now) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (state_ == State::Closing) return;
    if (state_ == State::Service) {
      service_->feed(bytes.mid(i), now);
      afterService(now);
      return;
    }
    QByteArray echo;
    // Before "@P" ROAD2 is a line that does not listen yet, and echoes nothing.
    const std::optional<QByteArray> line = typed_.take(bytes.at(i), state_ != State::Attention, echo);
    if (!echo.isEmpty()) out_.say(now, echo);
    if (line) answer(line->simplified().toUpper(), now);
  }
}

void AccessNetwork::answer(const QByteArray& line, qint64 now) {
  switch (state_) {
    case State::Attention:
      if (line != "@P") return;
      state_ = State::Prompt;
      out_.say(now, "\r\n" + networkName(road_) + "\r\n" + prompt(), kAnswerMs);
      return;
    case State::Prompt:
      if (line == "C NIF") {
        out_.say(now, "COM\r\n", kAnswerMs);
        return startService(now);
      }
      out_.say(now, (line.isEmpty() ? QByteArray() : QByteArrayLiteral("ERR\r\n")) + prompt(), kAnswerMs);
      return;
    case State::HostName:
      if (line != "NIFTY") {
        out_.say(now, "HOST NOT FOUND\r\n\r\nHOST NAME:", kAnswerMs);
        return;
      }
      state_ = State::TerminalType;
      out_.say(now, "TERMINAL TYPE (RETURN=TTY):", kAnswerMs);
      return;
    case State::TerminalType:
      return startService(now);
    case State::Service:
    case State::Closing:
      return;
  }
}

void AccessNetwork::startService(qint64 now) {
  state_ = State::Service;
  dropAt_.reset();
  service_ = std::make_unique<ServiceHost>(out_, protocols_);
  service_->start(now);
}

void AccessNetwork::afterService(qint64 now) {
  if (!service_ || service_->ending() == ServiceHost::Ending::None) return;
  const bool refused = service_->ending() == ServiceHost::Ending::Refused;
  service_.reset();
  typed_.clear();
  if (refused) {
    state_ = State::Closing;
    dropAt_ = out_.doneAt(now) + kAnswerMs;
    return;
  }
  state_ = State::Prompt;
  quiet_ = false;
  out_.say(now, "\r\n" + prompt(), kAnswerMs);
  dropAt_ = out_.doneAt(now) + kIdleDropMs;
}

void AccessNetwork::breakSignal(qint64 now) {
  if (service_) service_->breakSignal(now);
}

void AccessNetwork::tick(qint64 now) {
  if (service_) {
    service_->tick(now);
    afterService(now);
  }
  if (dropAt_ && now >= *dropAt_) hungUp_ = true;
}

std::optional<qint64> AccessNetwork::nextDeadline() const {
  return earliest({out_.nextDue(), dropAt_, service_ ? service_->nextDeadline() : std::nullopt});
}
