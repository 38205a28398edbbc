/*
 * Wraps one libtelnet state machine and keeps both directions in memory, with no socket of its
 * own. Bytes given to fromPeer() come back through onEvent() to handle(), which puts plain data in
 * data_, encoded output in toPeer_ and the agreed options in flags. Sending ends in toPeer_ too,
 * so the owner must empty it with takeToPeer() after feeding the engine as well as after sending.
 */
#include "modem/telnet_engine.h"

#include <libtelnet.h>

#include <utility>

namespace {

// Which options each role agrees to: us = what it does itself, him = what it lets the peer do.
constexpr telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};
// No TTYPE or NAWS row here, so libtelnet refuses them when a client offers them. The -1 row ends
// the table, as telnet_init takes no length.
constexpr telnet_telopt_t kServerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// What each role asks for as the negotiation opens.
struct Request {
  unsigned char command;
  unsigned char option;
};
// TTYPE and NAWS are not offered here: the options table lets the client agree once the server
// asks.
constexpr Request kClientRequests[] = {
    {TELNET_WILL, TELNET_TELOPT_BINARY},
    {TELNET_DO, TELNET_TELOPT_BINARY},
    {TELNET_DO, TELNET_TELOPT_SGA},
};
constexpr Request kServerRequests[] = {
    {TELNET_WILL, TELNET_TELOPT_ECHO},   {TELNET_WILL, TELNET_TELOPT_SGA},  {TELNET_DO, TELNET_TELOPT_SGA},
    {TELNET_WILL, TELNET_TELOPT_BINARY}, {TELNET_DO, TELNET_TELOPT_BINARY},
};

}  // namespace

void TelnetEngine::Free::operator()(telnet_t* telnet) const { telnet_free(telnet); }

// libtelnet keeps `this` for its callbacks, so the engine must stay at one address for as long as
// telnet_ lives.
TelnetEngine::TelnetEngine(Role role)
    : role_(role),
      telnet_(telnet_init(role == Role::Client ? kClientOptions : kServerOptions, &TelnetEngine::onEvent, 0,
                          this)) {}

TelnetEngine::~TelnetEngine() = default;

void TelnetEngine::start() {
  if (role_ == Role::Client) {
    for (const Request& r : kClientRequests) telnet_negotiate(telnet_.get(), r.command, r.option);
  } else {
    for (const Request& r : kServerRequests) telnet_negotiate(telnet_.get(), r.command, r.option);
  }
}

void TelnetEngine::fromPeer(const QByteArray& bytes) {
  telnet_recv(telnet_.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TelnetEngine::send(const QByteArray& data) {
  if (binaryOut_) {
    telnet_send(telnet_.get(), data.constData(), static_cast<size_t>(data.size()));
    return;
  }
  // Each CR not followed by LF gets a NUL: "a\rb" goes as "a\r\0b", while "a\r\n" is unchanged. A
  // CR that ends `data` counts as lone, since the next call's bytes are not known yet.
  QByteArray text;
  text.reserve(data.size());
  for (qsizetype i = 0; i < data.size(); ++i) {
    text += data.at(i);
    if (data.at(i) == '\r' && (i + 1 == data.size() || data.at(i + 1) != '\n')) text += '\0';
  }
  telnet_send(telnet_.get(), text.constData(), static_cast<size_t>(text.size()));
}

void TelnetEngine::sendBreak() { telnet_iac(telnet_.get(), TELNET_BREAK); }

void TelnetEngine::sendNop() { telnet_iac(telnet_.get(), TELNET_NOP); }

// The size is kept even before NAWS is agreed; handle() then sends the latest one when the
// server's DO arrives.
void TelnetEngine::setWindowSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  if (nawsOn_) sendWindowSize();
}

QByteArray TelnetEngine::takeData() { return std::exchange(data_, {}); }

QByteArray TelnetEngine::takeToPeer() { return std::exchange(toPeer_, {}); }

bool TelnetEngine::takeBreak() { return std::exchange(breakReceived_, false); }

void TelnetEngine::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetEngine*>(self)->handle(*event);
}

void TelnetEngine::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      received(event.data.buffer, event.data.size);
      break;
    // Comes from our own sends and also from within telnet_recv, when libtelnet answers a
    // negotiation.
    case TELNET_EV_SEND:
      toPeer_.append(event.data.buffer, static_cast<qsizetype>(event.data.size));
      break;
    // WILL and WONT tell of the peer's side, so they set what we receive; DO and DONT below tell
    // of ours, so they set what we send.
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryIn_ = event.type == TELNET_EV_WILL;
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryOut_ = event.type == TELNET_EV_DO;
      if (event.neg.telopt == TELNET_TELOPT_NAWS) {
        nawsOn_ = event.type == TELNET_EV_DO;
        if (nawsOn_) sendWindowSize();
      }
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) ttypeOn_ = event.type == TELNET_EV_DO;
      break;
    case TELNET_EV_TTYPE:
      // Asked only where the option was agreed (RFC 1091); a request outside it changes nothing.
      if (role_ == Role::Client && ttypeOn_ && event.ttype.cmd == TELNET_TTYPE_SEND)
        telnet_ttype_is(telnet_.get(), terminalType_.constData());
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_BREAK) breakReceived_ = true;
      break;
    // libtelnet warns of what the peer got wrong and goes on; an error is its own failure.
    // It fills in the message but never the event's error code, so the kind tells them apart.
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      fault_ = event.type == TELNET_EV_WARNING ? Fault::Protocol : Fault::Internal;
      // Copied, because libtelnet's message lasts only for the callback.
      faultDetail_ = QByteArray(event.error.msg);
      newFault_ = true;
      break;
    default:
      break;
  }
}

// afterCr_ outlives the call, so a CR ending one chunk still swallows a NUL opening the next:
// "a\r" then "\0b" gives "a\rb". Only the first NUL after a CR is dropped.
void TelnetEngine::received(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    const bool dropNul = !binaryIn_ && afterCr_ && c == '\0';
    afterCr_ = c == '\r';
    if (!dropNul) data_ += c;
  }
}

// NAWS: width and height as 16-bit numbers, high byte first (RFC 1073).
void TelnetEngine::sendWindowSize() {
  // 80 columns go as 0, 80; 300 columns as 1, 44.
  const char size[4] = {static_cast<char>(columns_ >> 8), static_cast<char>(columns_ & 0xFF),
                        static_cast<char>(rows_ >> 8), static_cast<char>(rows_ & 0xFF)};
  // libtelnet doubles a 0xFF among these bytes, so a width of 255 cannot be taken for an IAC.
  telnet_subnegotiation(telnet_.get(), TELNET_TELOPT_NAWS, size, sizeof size);
}
