#pragma once

#include "core/clock.h"
#include "core/queued_line.h"
#include "modem/hayes_modem.h"
#include "netmodem/phone_book.h"
#include "netmodem/telnet_choice.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTcpSocket;
class SshLink;
class SshQuestions;
class TelnetEngine;

// The program's own modem, whose calls go over TCP: the same Hayes modem as
// the simulator's, dialling "host:port", "host" (port 23) or a number of the
// phone book. Connection refused is "BUSY"; a host not found, no answer within
// S7 seconds or an unknown number is "NO CARRIER"; the far end closing drops
// the carrier once all it sent has been read. Telnet is spoken when the entry
// or the dial string says so, or when the host opens a negotiation at once
// (TelnetChoice); otherwise bytes pass as they are for the whole call. What the
// terminal sends goes out at most at the port's speed unless it says "fast".
//
// Memory stays bounded whatever the host does: the socket is read only while
// the terminal has taken what came before, so a host that sends faster than
// the terminal takes is held back by TCP itself; and a host that takes nothing
// while more than kMostWaitingToSend waits for it loses the call, with a notice.
//
// An SSH target is called through libssh on a thread of its own (SshLink):
// CONNECT once the shell is open, the host's key checked against the ssh
// folder's known_hosts and the user asked through `questions`.
//
// Its modem lines are its own: clear-to-send is on while the port is open,
// the carrier follows the call, DTR off for S25 hundredths of a second hangs up.
class NetLine : public QueuedLine {
  Q_OBJECT

 public:
  // What may wait for a host that does not read before the call ends.
  static constexpr qint64 kMostWaitingToSend = 1024 * 1024;
  // What is read from the socket ahead of the terminal.
  static constexpr qint64 kMostWaitingForTerminal = 64 * 1024;

  // `questions` may be null: SSH calls then trust only known host keys and
  // authenticate with the agent and unlocked keys alone.
  NetLine(Clock& clock, QString phoneBookPath, SshQuestions* questions = nullptr, QObject* parent = nullptr);
  ~NetLine() override;

  QString deviceName() const override;
  CommResult open(const LineParameters& parameters) override;
  CommResult setParameters(const LineParameters& parameters) override;

  void write(const QByteArray& bytes) override;
  QByteArray readAll() override;

  bool hasModemLines() const override { return true; }
  void setDtr(bool on) override;
  void setBreak(bool on) override;
  bool clearToSend() const override { return isOpen(); }
  bool carrierDetect() const override { return isOpen() && modem_.carrierDetect(); }
  void setWindowSize(int columns, int rows) override;
  CallText callText() const override { return carrierDetect() && target_ ? target_->callText() : CallText(); }

  // Bytes for the host not yet taken by it: the terminal's data waiting for
  // its turn at the port's speed and what the network has not delivered.
  qint64 waitingToSend() const override;
  // Where SSH calls find known_hosts and the user's keys; ~/.ssh unless set.
  void setSshFolder(const QString& folder) { sshFolder_ = folder; }

 private:
  DialPlan plan(const QByteArray& dialString);
  template <typename Step>
  void run(Step step);
  void apply(const ModemOutput& out);
  void onTimer();
  void placeCall();
  void endCall();
  void onConnected();
  void placeSshCall();
  void onSshFailed(bool busy, const QString& reason);
  void grantSsh();
  void onSocketError();
  void onReadable();
  void pullLater();
  void onClosed();
  void dropCarrier();
  void settle(TelnetChoice::Verdict verdict);
  QByteArray unwrap(const QByteArray& bytes);
  void toTerminal(const QByteArray& data);
  void startTelnet(const QByteArray& first);
  void queueOut(const QByteArray& bytes);
  void sendPaced();
  void toSocket(const QByteArray& data);
  void flushTelnet();
  void checkTelnetFault();
  void checkBacklog();
  void giveUp();
  void tell(const QString& message);

  Clock& clock_;
  QString phoneBookPath_;
  HayesModem modem_;
  ClockTimer modemTimer_;

  std::optional<NetTarget> target_;
  QPointer<QTcpSocket> socket_;
  bool connected_ = false;
  std::unique_ptr<TelnetEngine> telnet_;
  std::optional<TelnetChoice> choice_;
  // The host has closed; the call ends once what it sent has reached the terminal.
  bool hostGone_ = false;
  bool pullQueued_ = false;
  bool givingUp_ = false;
  // The user has heard of a telnet fault in this call; the log hears of each.
  bool faultTold_ = false;

  QByteArray outgoing_;
  ClockTimer pacer_;
  double credit_ = 0;
  qint64 creditAt_ = 0;

  bool break_ = false;
  int bytesPerSecond_ = 960;
  int columns_ = 80;
  int rows_ = 25;
  bool lastCts_ = false;
  bool lastDcd_ = false;

  SshQuestions* questions_;
  QString sshFolder_;
  std::unique_ptr<SshLink> ssh_;
  // Read from the SSH session by the terminal's leave and not yet received.
  qint64 sshGranted_ = 0;
};
