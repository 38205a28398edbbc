#pragma once

#include "netmodem/call_failure.h"
#include "netmodem/ssh_questions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_key_struct;
struct ssh_counter_struct;

// Where an SSH call goes and what its terminal is.
struct SshSettings {
  QString host;
  quint16 port = 22;
  QString user;  // empty: the user running the program
  QString terminalType;
  int columns = 80;
  int rows = 25;
  QString sshFolder;  // known_hosts and the user's keys, as OpenSSH keeps them
};

// One SSH call, driven through libssh without ever blocking, on a thread of
// its own (SshTransport puts it there): the TCP connection, the host key
// checked against known_hosts, authentication (the agent, the keys of the ssh
// folder, then a password), and a shell on a pseudo-terminal. Whenever libssh
// says "again" the session waits for its socket, and for nothing else; what
// the host sends is read only as far as `grant` allows, so a host faster than
// the terminal is held back by the channel's window and TCP. Questions go out
// as signals and the session waits, idle, for their answers.
class SshSession : public QObject {
  Q_OBJECT

 public:
  // What the call is waiting for before the shell is open.
  enum class Stage { Connecting, KeyExchange, Login, Shell };
  Q_ENUM(Stage)

  explicit SshSession(SshSettings settings);
  ~SshSession() override;

  void start();
  void grant(qint64 bytes);
  void send(const QByteArray& bytes);
  void resize(int columns, int rows);
  void sendBreak();
  // A keep-alive request the host answers (OpenSSH's "keepalive@openssh.com"),
  // unless one is still unanswered: the link's checks (KeepAlive) ask for it.
  void sendKeepAlive();
  void answerHostKey(SshQuestions::HostKeyAnswer answer);
  void answerSecret(const std::optional<QString>& secret);

 Q_SIGNALS:
  // The stage the call has reached; Connecting until told otherwise.
  void reached(SshSession::Stage stage);
  void opened();
  // Before the shell opened, or the connection failed during the call.
  void failed(const CallFailure& failure);
  void received(const QByteArray& bytes);
  // The host sent something that is not the shell's data (an answer to a keep-alive, say).
  void heard();
  void written(qint64 bytes);
  // The host ended the shell; all it sent has been received.
  void hostClosed();
  void notice(const CallFailure& problem);
  void askHostKey(const SshQuestions::HostKey& key);
  void askSecret(const SshQuestions::Secret& secret);
  void secretRefused(const SshQuestions::Secret& secret);

 private:
  enum class Step {
    Idle,
    Connecting,
    KeyExchange,
    HostKeyAnswer,
    AuthNone,
    Agent,
    OfferKey,
    PassphraseAnswer,
    SignKey,
    PasswordAnswer,
    Password,
    KeyboardInteractive,
    OpenChannel,
    Pty,
    Shell,
    Open,
    Over,
  };

  void advance();
  void enter(Step step);
  void waitForHost(CallFailure::Code ifBroken);
  void waitForUser(Step step);
  void watchSocket(bool readable);
  void connectTcp();
  void onTcpWritable();
  void tryAddress();
  void keyExchange();
  void checkHostKey();
  void authenticate(int rc);
  void authNone();
  void agent();
  void nextKey();
  void offerKey();
  void loadPrivateKey(const char* passphrase);
  void signKey();
  void askPassword();
  void password();
  void keyboardInteractive();
  void openChannel();
  void pty();
  void shell();
  void pump();
  void fail(CallFailure::Code code, const QString& detail = {});
  QString libraryError() const;

  SshSettings settings_;
  Step step_ = Step::Idle;
  Stage stage_ = Stage::Connecting;
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
  // libssh's objects are freed in their own order, by the destructor and fail().
  void release();

  // The TCP connection, made here so a refusal can be told apart.
  int fd_ = -1;
  // libssh has been given the socket: it closes it itself once it has failed on it.
  bool handedOver_ = false;
  void* addresses_ = nullptr;  // addrinfo list
  void* address_ = nullptr;    // the one being tried
  bool refusedSeen_ = false;
  std::unique_ptr<QSocketNotifier> connecting_;
  // The socket's readiness, watched while libssh waits for it.
  std::unique_ptr<QSocketNotifier> readable_;
  std::unique_ptr<QSocketNotifier> writable_;

  int methods_ = 0;
  int keyIndex_ = -1;
  QString keyPath_;
  ssh_key_struct* publicKey_ = nullptr;
  ssh_key_struct* privateKey_ = nullptr;
  SshQuestions::Secret secret_;
  QByteArray password_;
  int passwordRounds_ = 0;

  qint64 credit_ = 0;
  QByteArray outgoing_;
  // The packets libssh has taken and sent, counted by libssh itself.
  std::unique_ptr<ssh_counter_struct> counts_;
  quint64 packetsHeard_ = 0;
};
