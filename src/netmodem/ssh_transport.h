#pragma once

#include "core/clock.h"
#include "netmodem/call_transport.h"
#include "netmodem/keep_alive.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/ssh_session.h"

#include <QByteArray>

#include <optional>

class QThread;

// A call over SSH: an SshSession on a thread of its own, the questions it
// asks put to the user on the window's thread, and the host's data read
// ahead of the terminal no further than the transports' bound, by granting
// the session what it may read. CONNECT comes once the shell is open. From
// then on the link is checked as the target's rules say (KeepAlive, with
// probes every server answers): a link that carries nothing for that long
// ends the call as lost, saying so.
class SshTransport final : public CallTransport {
  Q_OBJECT

 public:
  // Questions may be null: unknown host keys are then refused and no secret is asked.
  SshTransport(const CallSetup& setup, Clock& clock, QObject* parent = nullptr);
  ~SshTransport() override;

  QByteArray read(qint64 most) override;
  bool hasMore() const override { return !received_.isEmpty(); }
  qint64 readAhead() const override { return received_.size(); }
  bool atEnd(std::optional<CallFailure>* why) const override;
  qint64 room() const override;
  void write(const QByteArray& data) override;
  qint64 unsent() const override { return unsent_; }
  void sendBreak() override;
  void setWindowSize(int columns, int rows) override;
  std::optional<CallFailure> unanswered() const override;
  void hangUp() override;

 private:
  template <typename F>
  void toSession(F f);
  void grantMore();
  void onFailed(const CallFailure& failure);
  void heardFromHost();
  void checkHold();
  void armAlive();
  void onAliveDue();
  void onHostKey(const SshQuestions::HostKey& key);
  void onSecret(const SshQuestions::Secret& secret);

  Clock& clock_;
  KeepAliveRules rules_;
  std::optional<KeepAlive> alive_;
  ClockTimer aliveDue_;
  SshQuestions* questions_;
  QThread* thread_;
  SshSession* session_;
  bool hungUp_ = false;
  SshSession::Stage stage_ = SshSession::Stage::Connecting;
  bool open_ = false;
  // The call has ended; the host's last data may still wait to be read.
  bool ended_ = false;
  std::optional<CallFailure> endedBy_;
  QByteArray received_;
  // Granted to the session and not yet received from it.
  qint64 granted_ = 0;
  // Handed to the session and not yet written by it.
  qint64 unsent_ = 0;
};
