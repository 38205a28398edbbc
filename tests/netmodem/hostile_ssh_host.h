#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

struct ssh_session_struct;

// An SSH server of the test's own on 127.0.0.1, for what OpenSSH's server
// cannot be made to do: libssh's server side on a thread, taking one caller.
// It offers keyboard-interactive authentication alone and asks one hidden
// question of `promptBytes` bytes.
class PromptingSshHost {
 public:
  explicit PromptingSshHost(qsizetype promptBytes);
  ~PromptingSshHost();

  // Empty when the server listens; otherwise why not.
  QString problem() const { return problem_; }
  // "ssh://someone@127.0.0.1:port".
  QByteArray address() const;
  // The question has gone out to the caller.
  bool asked() const { return asked_; }

 private:
  void serve();
  void answer(ssh_session_struct* session);

  qsizetype promptBytes_;
  int listener_ = -1;
  quint16 port_ = 0;
  QString problem_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> asked_{false};
  // The caller's socket while the session holds it; the destructor cuts it to end a blocked read.
  std::mutex callerLock_;
  int caller_ = -1;
  std::thread thread_;
};
