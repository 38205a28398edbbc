#pragma once

#include "netmodem/ssh_questions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;
struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_key_struct;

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
// its own (SshLink puts it there): the TCP connection, the host key checked
// against known_hosts, authentication (the agent, the keys of the ssh folder,
// then a password), and a shell on a pseudo-terminal. What the host sends is
// read only as far as `grant` allows, so a host faster than the terminal is
// held back by the channel's window. Questions go out as signals and the
// session waits, idle, for their answers.
class SshSession : public QObject {
  Q_OBJECT

 public:
  explicit SshSession(SshSettings settings);
  ~SshSession() override;

  void start();
  void grant(qint64 bytes);
  void send(const QByteArray& bytes);
  void resize(int columns, int rows);
  void sendBreak();
  void answerHostKey(SshQuestions::HostKeyAnswer answer);
  void answerSecret(const std::optional<QString>& secret);

 Q_SIGNALS:
  void opened();
  // Before the shell opened (busy: the host refused the connection), or the
  // connection failed during the call; `reason` is for the user.
  void failed(bool busy, const QString& reason);
  void received(const QByteArray& bytes);
  void written(qint64 bytes);
  // The host ended the shell; all it sent has been received.
  void hostClosed();
  void notice(const QString& text);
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
  void poll(bool on);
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
  void fail(const QString& reason, bool busy = false);
  QString where() const;
  QString libraryError() const;
  void forgetSecret();

  SshSettings settings_;
  Step step_ = Step::Idle;
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
  // libssh's objects are freed in their own order, by the destructor and fail().
  void release();

  // The TCP connection, made here so a refusal can be told apart.
  int fd_ = -1;
  void* addresses_ = nullptr;  // addrinfo list
  void* address_ = nullptr;    // the one being tried
  bool refusedSeen_ = false;
  std::unique_ptr<QSocketNotifier> connecting_;
  std::unique_ptr<QSocketNotifier> readable_;
  // libssh answers "again" until the network has moved; it is asked again this often.
  QTimer poll_;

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
};

// The window's side of an SshSession: its thread, the questions asked of the
// user on the window's thread, and what waits to be written.
class SshLink : public QObject {
  Q_OBJECT

 public:
  // `questions` may be null: unknown host keys are then refused and no secret is asked.
  SshLink(const SshSettings& settings, SshQuestions* questions, QObject* parent = nullptr);
  ~SshLink() override;

  // Closes the channel and the session at once; the link says nothing more.
  void hangUp();

  void send(const QByteArray& bytes);
  void grant(qint64 bytes);
  void resize(int columns, int rows);
  void sendBreak();
  // Handed to the session and not yet written by it.
  qint64 unsent() const { return unsent_; }

 Q_SIGNALS:
  void opened();
  void failed(bool busy, const QString& reason);
  void received(const QByteArray& bytes);
  void hostClosed();
  void notice(const QString& text);
  // The session wrote some of what waited: there is room for more.
  void written();
  // The user is being asked (true), or has answered (false).
  void asking(bool asking);

 private:
  template <typename F>
  void toSession(F f);
  void onHostKey(const SshQuestions::HostKey& key);
  void onSecret(const SshQuestions::Secret& secret);

  SshQuestions* questions_;
  QThread* thread_;
  SshSession* session_;
  bool hungUp_ = false;
  qint64 unsent_ = 0;
};
