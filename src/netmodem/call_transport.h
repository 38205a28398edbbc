#pragma once

#include "netmodem/call_failure.h"
#include "netmodem/phone_book.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class SshQuestions;

// What carries one call of the network modem to its host (TCP with or
// without telnet, SSH), as the modem sees it. The call is placed when the
// transport is made, and is heard of from the event loop on: it is answered
// or fails once; then bytes go both ways until the host ends it or hangUp()
// ends it at once.
//
// Reading is bounded: a transport reads from the network no further than
// kMostReadAhead ahead of what read() has taken, so a host faster than the
// terminal is held back by the network itself. Sending is bounded too: the
// modem hands over no more than room(), so what the network holds for the
// host stays within kNetworkShare, out of the pacer's reach.
class CallTransport : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMostReadAhead = 64 * 1024;
  static constexpr qint64 kNetworkShare = 16 * 1024;

  using QObject::QObject;

  // The host's data that has arrived, at most `most` bytes; the transport reads on as it is taken.
  virtual QByteArray read(qint64 most) = 0;
  // More of the host's data waits to be read.
  virtual bool hasMore() const = 0;
  // The host's data read from the network that read() has not taken yet.
  virtual qint64 readAhead() const = 0;
  // The host has ended the call and everything it sent has been read;
  // `why` says what ended it when the user should hear of it.
  virtual bool atEnd(std::optional<CallFailure>* why) const = 0;

  // How much of the terminal's data the transport takes now: none while it
  // cannot send yet, and no more than keeps what waits in the network within its share.
  virtual qint64 room() const = 0;
  virtual void write(const QByteArray& data) = 0;
  // Handed over and not yet taken by the network, the transport's own protocol answers included.
  virtual qint64 unsent() const = 0;

  virtual void sendBreak() = 0;
  virtual void setWindowSize(int columns, int rows) = 0;
  // Ends the call at once (so does destroying the transport); the transport says nothing more.
  virtual void hangUp() = 0;
  // What the user is told when the modem stops waiting for the call to be
  // answered (S7), by what the call was waiting for; nothing when the modem's word says it all.
  virtual std::optional<CallFailure> unanswered() const = 0;

 Q_SIGNALS:
  void answered();
  // The call could not be made (Refused is the engaged tone).
  void failed(const CallFailure& failure);
  // The host's data, or the end of the call, waits to be read.
  void readyRead();
  // There is room for more of the terminal's data.
  void written();
  // Something went wrong that the user should hear of; the call goes on.
  void notice(const CallFailure& problem);
  // The user is being asked something for the call (true) or has answered (false).
  void asking(bool asking);
};

// Where a call goes and what its far end is told of the terminal.
struct CallSetup {
  NetTarget target;
  int columns = 80;
  int rows = 25;
  QString sshFolder;  // known_hosts and the user's keys, as OpenSSH keeps them
  SshQuestions* questions = nullptr;
};

// Places the call `setup` describes over the transport its target names; `parent` owns it.
CallTransport* placeCall(const CallSetup& setup, Clock& clock, QObject* parent);
