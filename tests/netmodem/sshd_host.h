#pragma once

#include "netmodem/ssh_questions.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's OpenSSH server on 127.0.0.1 and a free port, with its own host
// key, configuration and authorized_keys in a temporary folder; the test's
// user logs in with a key of `clientFolder()`, the SSH folder the caller
// uses. The system's own SSH service and ~/.ssh are never touched.
class SshdHost {
 public:
  struct Setup {
    // Run for every session in place of the user's shell.
    QString command;
    // "publickey" or "password".
    QString method = QStringLiteral("publickey");
    // The client's key is locked with this passphrase when not empty.
    QString passphrase{};
    // sshd's LogLevel; DEBUG1 logs each keep-alive request it answers.
    QString logLevel = QStringLiteral("VERBOSE");
    // More lines of sshd_config ("ClientAliveInterval 5\n").
    QByteArray moreConfig{};
  };

  explicit SshdHost(const Setup& setup);
  ~SshdHost();

  // Empty when the server runs; otherwise why it could not be started.
  QString problem() const { return problem_; }
  // Empty when the server can give a session its pseudo-terminal; otherwise why not.
  QString terminalsProblem() const { return terminalsProblem_; }
  quint16 port() const { return port_; }
  QString folder() const { return dir_.path(); }
  QString clientFolder() const;
  // "ssh://user@127.0.0.1:port" for the user running the test.
  QByteArray address() const;
  // The connections the server is serving, and the processes that hold them.
  int connections() const;
  QList<qint64> connectionProcesses() const;
  // Every process serving the connections, down to the sessions' commands.
  QList<qint64> sessionProcesses() const;
  // What the server has logged so far.
  QByteArray log();
  // The host key's fingerprint as OpenSSH shows it ("SHA256:...").
  QString fingerprint() const { return fingerprint_; }
  // A line for known_hosts naming this server with another key.
  QByteArray otherKeyLine();

 private:
  bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

  QTemporaryDir dir_;
  QProcess sshd_;
  QByteArray log_;
  QString problem_;
  QString terminalsProblem_;
  QString fingerprint_;
  quint16 port_ = 0;
};

// The test's user trusts the server's key for each call; there is nothing else to ask.
struct TrustThisTime final : SshQuestions {
  HostKeyAnswer hostKey(const HostKey&) override { return HostKeyAnswer::ThisTime; }
  std::optional<QString> secret(const Secret&) override { return std::nullopt; }
  void refused(const Secret&) override {}
};
