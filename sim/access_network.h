#pragma once

#include "sim/host_output.h"
#include "sim/host_protocol.h"
#include "sim/typed_line.h"

#include <QByteArray>

#include <memory>
#include <optional>

class ServiceHost;

// The access network that answers a call, by its number (2, 3, 4, 5 for
// FENICS-ROAD2..5, 7 for NIFTY-ROAD7), as far as the terminal sees it:
//   ROAD2     says nothing until "@P", then prompts "*"
//   ROAD3, 4  prompt "*" by themselves a moment after the call comes up
//   ROAD5     prompts nothing and takes "C NIF" at once
//   ROAD7     asks for the host name ("...:"), then a second question
//             ("...:") that a carriage return answers
// "C NIF" at "*" (or "NIFTY" and the answer on ROAD7) leads to the service.
// After the service's BYE the network prompts "*" again and drops the line a
// few seconds later unless "C NIF" comes first.
class AccessNetwork {
 public:
  AccessNetwork(int road, HostProtocolFactory protocols);
  ~AccessNetwork();

  // The call has just come up.
  void start(qint64 now);
  void feed(const QByteArray& bytes, qint64 now);
  void breakSignal(qint64 now);
  void tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  QByteArray takeOutput(qint64 now) { return out_.takeDue(now); }
  // The network has dropped the line.
  bool hungUp() const { return hungUp_; }

 private:
  enum class State { Attention, Prompt, HostName, TerminalType, Service, Closing };

  void answer(const QByteArray& line, qint64 now);
  void startService(qint64 now);
  void afterService(qint64 now);
  QByteArray prompt() const;

  int road_;
  HostProtocolFactory protocols_;
  HostOutput out_;
  TypedLine typed_;
  State state_ = State::Prompt;
  bool quiet_ = false;
  std::unique_ptr<ServiceHost> service_;
  std::optional<qint64> dropAt_;
  bool hungUp_ = false;
};
