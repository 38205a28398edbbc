#pragma once

#include "core/emulation/terminal_profile.h"

#include <QByteArray>

#include <memory>
#include <utility>

struct telnet_t;
union telnet_event_t;

// One end of a telnet connection (RFC 854/855) on libtelnet: fed what the
// peer sent, it gives the data in it and the answers owed to the peer; data
// for the peer goes through it, so a 0xFF byte travels as IAC IAC. Both roles
// want binary transmission both ways (RFC 856) and suppress-go-ahead; the
// client lets the server echo and tells its terminal type and window size
// when asked, the server offers to echo. Options are negotiated as RFC 1143
// has it: a request that would change nothing is not answered (an option not
// supported is refused each time it is offered, as RFC 1123 wants), so a peer
// that repeats or flaps its requests gets no more answers than it sent
// requests. Without binary mode a lone CR is sent as CR NUL and CR NUL
// arrives as CR, as the network virtual terminal has it.
class TelnetEngine {
 public:
  enum class Role { Client, Server };
  // What went wrong: the peer's bytes broke the protocol (libtelnet's
  // warning) or libtelnet failed itself (its error). The engine goes on.
  enum class Fault { None, Protocol, Internal };

  explicit TelnetEngine(Role role);
  ~TelnetEngine();
  TelnetEngine(const TelnetEngine&) = delete;
  TelnetEngine& operator=(const TelnetEngine&) = delete;

  // Opens the negotiation: asks for the options the role wants.
  void start();
  void fromPeer(const QByteArray& bytes);
  void send(const QByteArray& data);
  // The break key (IAC BRK).
  void sendBreak();
  // A command that asks nothing of the peer and shows nothing (IAC NOP):
  // data the peer's TCP must acknowledge, so a dead link shows.
  void sendNop();
  // The client's window in characters, told to a server that asked (NAWS),
  // and told again at each change.
  void setWindowSize(int columns, int rows);
  // What the client calls its terminal when the server asks (TERMINAL-TYPE).
  void setTerminalType(const QByteArray& type) { terminalType_ = type; }

  QByteArray takeData();
  QByteArray takeToPeer();
  // A break the peer sent (IAC BRK), once.
  bool takeBreak();
  // The last fault, with libtelnet's words on it.
  Fault fault() const { return fault_; }
  const QByteArray& faultDetail() const { return faultDetail_; }
  // True once for each fault since the last call.
  bool takeNewFault() { return std::exchange(newFault_, false); }
  bool binaryOut() const { return binaryOut_; }
  bool binaryIn() const { return binaryIn_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void received(const char* bytes, size_t size);
  void sendWindowSize();

  struct Free {
    void operator()(telnet_t* telnet) const;
  };

  Role role_;
  std::unique_ptr<telnet_t, Free> telnet_;
  QByteArray data_;
  QByteArray toPeer_;
  bool breakReceived_ = false;
  Fault fault_ = Fault::None;
  QByteArray faultDetail_;
  bool newFault_ = false;
  bool binaryOut_ = false;
  bool binaryIn_ = false;
  bool nawsOn_ = false;
  bool ttypeOn_ = false;
  bool afterCr_ = false;
  int columns_ = 80;
  int rows_ = 25;
  QByteArray terminalType_ = kXtermTerminalType;
};
