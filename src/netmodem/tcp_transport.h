#pragma once

#include "core/clock.h"
#include "netmodem/call_transport.h"
#include "netmodem/keep_alive.h"
#include "netmodem/telnet_choice.h"

#include <QByteArray>
#include <QPointer>

#include <memory>
#include <optional>

class QTcpSocket;
class TelnetEngine;

// A call over TCP. Telnet is spoken when the target says so, or when the host
// opens a negotiation at once (TelnetChoice, while which nothing is sent);
// otherwise bytes pass as they are for the whole call. Connection refused is
// the engaged tone; once connected the call is answered, and it ends when the
// host closes and all it sent has been read. Qt reads the socket no further
// ahead than the bound; TCP holds the rest back at the host.
//
// The link is checked as the target's rules say: by the kernel, with TCP
// keep-alive probes after an interval of silence and a limit on data the host
// leaves unacknowledged (tcpKeepAlive()), which ends a dead call with a
// notice; and on a telnet call by a NOP after each interval the host is
// silent, so that the kernel's limit sees the link though the terminal sends nothing.
class TcpTransport final : public CallTransport {
  Q_OBJECT

 public:
  TcpTransport(const CallSetup& setup, Clock& clock, QObject* parent = nullptr);
  ~TcpTransport() override;

  QByteArray read(qint64 most) override;
  bool hasMore() const override;
  qint64 readAhead() const override;
  bool atEnd(std::optional<CallFailure>* why) const override;
  qint64 room() const override;
  void write(const QByteArray& data) override;
  qint64 unsent() const override;
  void sendBreak() override;
  void setWindowSize(int columns, int rows) override;
  std::optional<CallFailure> unanswered() const override { return std::nullopt; }
  void hangUp() override;

 private:
  void onConnected();
  void onError();
  void onClosed();
  void onChoiceDue();
  void applyKeepAlive();
  void onAliveDue();
  void armAlive();
  QByteArray decode(const QByteArray& bytes);
  QByteArray settle(TelnetChoice::Verdict verdict);
  void startTelnet(const QByteArray& first);
  void flushTelnet();
  void checkTelnetFault();

  Clock& clock_;
  NetTarget target_;
  int columns_;
  int rows_;
  QPointer<QTcpSocket> socket_;
  ClockTimer choiceDue_;
  KeepAliveRules rules_;
  std::optional<KeepAlive> alive_;
  ClockTimer aliveDue_;
  std::optional<CallFailure> endedBy_;
  std::optional<TelnetChoice> choice_;
  std::unique_ptr<TelnetEngine> telnet_;
  // The host's data taken from the socket and not yet read.
  QByteArray data_;
  bool hungUp_ = false;
  bool connected_ = false;
  bool hostGone_ = false;
  // The user has heard of a telnet fault in this call; the trace hears of each.
  bool faultTold_ = false;
};
