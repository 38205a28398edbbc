#pragma once

#include "core/clock.h"
#include "core/queued_line.h"
#include "modem/hayes_modem.h"
#include "netmodem/call_failure.h"
#include "netmodem/pacer.h"
#include "netmodem/phone_book.h"

#include <QByteArray>
#include <QString>

#include <optional>

class CallTransport;
class SshQuestions;

// The program's own modem, whose calls go over the network: the same Hayes
// modem as the simulator's, dialling "host:port", "host" (port 23), an SSH
// address or a number of the phone book. Each call is carried by a
// CallTransport: TCP with or without telnet (TcpTransport), or SSH
// (SshTransport, libssh on a thread of its own, CONNECT once the shell is
// open, the host's key checked against the ssh folder's known_hosts and the
// user asked through `questions`). Connection refused is "BUSY"; a host not
// found, no answer within S7 seconds or an unknown number is "NO CARRIER",
// with a notice of why wherever the modem's word does not say it; the far end
// closing drops the carrier once all it sent has been read. What the terminal
// sends goes out at most at the port's speed unless the target says "fast"
// (Pacer).
//
// Memory stays bounded whatever the host does: the transport reads only while
// the terminal has taken what came before, so a host that sends faster than
// the terminal takes is held back by the network itself; and a host that
// takes nothing while more than kMostWaitingToSend waits for it loses the
// call, with a notice.
//
// Its modem lines are its own: clear-to-send is on while the port is open,
// the carrier follows the call, DTR off for S25 hundredths of a second hangs up.
class NetLine : public QueuedLine {
  Q_OBJECT

 public:
  // What may wait for a host that does not read before the call ends.
  static constexpr qint64 kMostWaitingToSend = 1024 * 1024;
  // What the host's data may wait for the terminal to take it.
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
  TerminalProfile terminalProfile() const override {
    return carrierDetect() && target_ ? target_->terminalProfile() : TerminalProfile();
  }

  // The host's data read from the network and not yet taken by the terminal:
  // at most kMostWaitingForTerminal here and CallTransport::kMostReadAhead in the transport.
  qint64 readAhead() const;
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
  void arm();
  void onTimer();
  void placeCall();
  void endCall();
  void onAnswered();
  void onFailed(const CallFailure& failure);
  void pull();
  void pullLater();
  void dropCarrier(const std::optional<CallFailure>& why);
  void toTerminal(const QByteArray& data);
  void queueOut(const QByteArray& bytes);
  void sendPaced();
  void checkBacklog();
  void giveUp();
  void tell(const QString& message);
  QString textOf(const CallFailure& failure) const;

  Clock& clock_;
  QString phoneBookPath_;
  HayesModem modem_;
  // The modem's deadlines and the pacer's, on one timer.
  ClockTimer timer_;

  std::optional<NetTarget> target_;
  CallTransport* transport_ = nullptr;
  bool answered_ = false;
  bool pullQueued_ = false;
  bool givingUp_ = false;
  Pacer pacer_;

  bool break_ = false;
  int columns_ = 80;
  int rows_ = 25;
  bool lastCts_ = false;
  bool lastDcd_ = false;

  SshQuestions* questions_;
  QString sshFolder_;
};
