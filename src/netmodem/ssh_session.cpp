/*
 * Carries one SSH terminal call as a state machine on a worker thread, with a front object on the
 * window's thread. Work passes from step to step by direct calls; when libssh answers "again", the
 * timer is started and advance() calls the current step's function once more. A question goes out
 * as a signal and the machine rests until an answer arrives in the matching step. Once the shell
 * is open, pump() moves data both ways, within the receiver's credit and the channel's window.
 * Failure and closing both end in release(), and SshLink posts its requests to the session as
 * queued calls.
 */
#include "netmodem/ssh_session.h"

#include "netmodem/netmodem_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kPollMs = 10;
// The size of pump()'s stack buffer, and so the most that one received() signal carries.
constexpr qint64 kReadChunk = 16 * 1024;
// The keys OpenSSH's client tries, in its order, as files of the ssh folder.
constexpr const char* kKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
// Closing waits no longer than this for the session's thread: it is normally
// idle, and only a name lookup in progress holds it.
constexpr int kLongestCloseMs = 1000;

// The header keeps the address list as void*, so it is cast back here.
addrinfo* asList(void* p) { return static_cast<addrinfo*>(p); }

// Overwrites the bytes before letting go of them, since clear() alone would free the memory with
// the secret still in it. An array that shares its buffer detaches first, so another copy would
// keep its bytes.
void wipe(QByteArray& secret) {
  secret.fill('\0');
  secret.clear();
}

}  // namespace

// The timer is made a child of the session so that moveToThread() takes it along; a timer can be
// started and stopped only from the thread it lives on.
SshSession::SshSession(SshSettings settings) : settings_(std::move(settings)), poll_(this) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &SshSession::advance);
}

SshSession::~SshSession() { release(); }

// Frees everything the call holds and marks it Over. Each pointer is cleared and the descriptor
// set to -1, so a second run, such as the destructor's after fail(), finds nothing left to free.
void SshSession::release() {
  poll_.stop();
  // The notifiers go before the descriptor they watch is closed.
  connecting_.reset();
  readable_.reset();
  // The channel belongs to the session, so it must be closed and freed while the session still
  // exists.
  if (channel_) {
    ssh_channel_close(channel_);
    ssh_channel_free(channel_);
    channel_ = nullptr;
  }
  if (session_) {
    if (ssh_is_connected(session_)) ssh_disconnect(session_);
    ssh_free(session_);
    session_ = nullptr;
  }
  // libssh leaves a socket it was given open.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (addresses_) freeaddrinfo(asList(addresses_));
  addresses_ = nullptr;
  ssh_key_free(publicKey_);
  ssh_key_free(privateKey_);
  publicKey_ = privateKey_ = nullptr;
  wipe(password_);
  step_ = Step::Over;
}

QString SshSession::where() const {
  return QStringLiteral("%1 (ポート %2)").arg(settings_.host).arg(settings_.port);
}

// The text is copied into a QString, so it outlives the session that release() frees.
QString SshSession::libraryError() const {
  return session_ ? QString::fromUtf8(ssh_get_error(session_)) : QString();
}

// Ends the call once: a later failure finds the step Over and emits nothing. The library's error
// and the step are both read before release() wipes them out, and busy is reported only for a call
// that had not opened its shell.
void SshSession::fail(const QString& reason, bool busy) {
  if (step_ == Step::Over) return;
  qCDebug(lcNetModem) << "ssh" << settings_.host << settings_.port << "ends:" << libraryError();
  const bool wasOpen = step_ == Step::Open;
  release();
  Q_EMIT failed(busy && !wasOpen, reason);
}

// A running timer is left alone, because start() would begin its interval anew: calls arriving
// every 5 ms would keep pushing a 10 ms tick back.
void SshSession::poll(bool on) {
  if (on && !poll_.isActive()) poll_.start();
  if (!on) poll_.stop();
}

// Calls the current step's function again from its top, so each of them must bear being repeated
// until libssh stops answering "again".
void SshSession::advance() {
  switch (step_) {
    case Step::KeyExchange:
      return keyExchange();
    case Step::AuthNone:
      return authNone();
    case Step::Agent:
      return agent();
    case Step::OfferKey:
      return offerKey();
    case Step::SignKey:
      return signKey();
    case Step::Password:
      return password();
    case Step::KeyboardInteractive:
      return keyboardInteractive();
    case Step::OpenChannel:
      return openChannel();
    case Step::Pty:
      return pty();
    case Step::Shell:
      return shell();
    case Step::Open:
      return pump();
    // The steps that wait for an answer or for the TCP connection, and those before and after the
    // call, have nothing to repeat.
    default:
      return poll(false);
  }
}

// --- the connection ---

// The name is looked up here, on the session's thread, where waiting for it holds nothing else up.
void SshSession::start() {
  qCDebug(lcNetModem) << "ssh: dialling" << settings_.host << "port" << settings_.port;
  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are wanted; naming the stream type keeps the list from repeating
  // an address for each socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(settings_.host.toUtf8().constData(),
                             QByteArray::number(settings_.port).constData(), &hints, &list);
  if (rc != 0 || !list) {
    qCDebug(lcNetModem) << "ssh: name lookup failed:" << gai_strerror(rc);
    return fail(QStringLiteral("%1 が見つかりません。").arg(settings_.host));
  }
  // The head is kept for freeaddrinfo(), while address_ walks along the list.
  addresses_ = list;
  address_ = list;
  step_ = Step::Connecting;
  tryAddress();
}

// Tries the addresses from address_ on until one connects or is under way. In the second case
// address_ stays on that entry, and onTcpWritable() either goes on with the connection or moves to
// the next entry and comes back here.
void SshSession::tryAddress() {
  for (; address_; address_ = asList(address_)->ai_next) {
    const addrinfo* a = asList(address_);
    // The socket is non-blocking, so connect() normally returns at once with EINPROGRESS and the
    // notifier reports the end of the attempt.
    fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd_ < 0) continue;
    if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) return connectTcp();
    if (errno == EINPROGRESS) {
      connecting_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
      connect(connecting_.get(), &QSocketNotifier::activated, this, &SshSession::onTcpWritable);
      return;
    }
    if (errno == ECONNREFUSED) refusedSeen_ = true;
    ::close(fd_);
    fd_ = -1;
  }
  // One refusal among the addresses is enough to call the host busy: with the first unreachable
  // and the second refused, busy is reported, with no reason text.
  if (refusedSeen_) return fail({}, true);
  fail(QStringLiteral("%1 に接続できません。").arg(where()));
}

void SshSession::onTcpWritable() {
  connecting_.reset();
  // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded, with 0
  // for success.
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error == 0) return connectTcp();
  qCDebug(lcNetModem) << "ssh: connect failed:" << std::strerror(error);
  if (error == ECONNREFUSED) refusedSeen_ = true;
  ::close(fd_);
  fd_ = -1;
  address_ = asList(address_)->ai_next;
  tryAddress();
}

// Hands the connected socket to libssh, which then makes no connection of its own. The host and
// port are still set, because known_hosts is searched by them.
void SshSession::connectTcp() {
  session_ = ssh_new();
  if (!session_) return fail(QStringLiteral("SSH の準備ができませんでした。"));
  const QByteArray host = settings_.host.toUtf8();
  const unsigned int port = settings_.port;
  const QByteArray folder = QFile::encodeName(settings_.sshFolder);
  const QByteArray knownHosts =
      QFile::encodeName(QDir(settings_.sshFolder).filePath(QStringLiteral("known_hosts")));
  const QByteArray user = settings_.user.toUtf8();
  bool ok = ssh_options_set(session_, SSH_OPTIONS_FD, &fd_) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_HOST, host.constData()) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_PORT, &port) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_SSH_DIR, folder.constData()) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) == SSH_OK;
  // An empty user is not passed on, which leaves libssh's default, the user running the program.
  if (ok && !user.isEmpty()) ok = ssh_options_set(session_, SSH_OPTIONS_USER, user.constData()) == SSH_OK;
  if (!ok) return fail(QStringLiteral("SSH の準備ができませんでした（%1）。").arg(libraryError()));
  // From here libssh calls return SSH_AGAIN instead of waiting, which is what the polled steps are
  // built on.
  ssh_set_blocking(session_, 0);
  step_ = Step::KeyExchange;
  keyExchange();
}

// ssh_connect() does the whole key exchange here and is repeated until it stops answering
// SSH_AGAIN. No credential has been sent yet when the host key is checked next.
void SshSession::keyExchange() {
  const int rc = ssh_connect(session_);
  if (rc == SSH_AGAIN) return poll(true);
  if (rc != SSH_OK)
    return fail(
        QStringLiteral("%1 と SSH の接続を始められませんでした（%2）。").arg(where(), libraryError()));
  checkHostKey();
}

// --- the host's key ---

void SshSession::checkHostKey() {
  // The user may take long to answer, so the timer does not run meanwhile.
  poll(false);
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session_, &key) != SSH_OK)
    return fail(QStringLiteral("%1 の鍵を受け取れませんでした。").arg(where()));
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  SshQuestions::HostKey question{.host = settings_.host, .port = settings_.port};
  question.keyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    question.fingerprint = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);

  // known_hosts writes a host on another port as [host]:port, so the command must name it that
  // way: port 22 gives plain host, port 2222 gives "[host]:2222".
  const QString removal =
      settings_.port == 22
          ? QStringLiteral("ssh-keygen -R %1").arg(settings_.host)
          : QStringLiteral("ssh-keygen -R \"[%1]:%2\"").arg(settings_.host).arg(settings_.port);
  switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
      step_ = Step::AuthNone;
      return authNone();
    // A key that differs from the recorded one, or is of another type, ends the call without a
    // question; the user has to remove the old entry first.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      qCDebug(lcNetModem) << "ssh: the host key of" << settings_.host << settings_.port << "changed";
      return fail(QStringLiteral("%1 の鍵が、以前に記録した鍵と違います。だれかが通信を横取りしている"
                                 "（攻撃されている）おそれがあるため、接続しませんでした。\n"
                                 "新しい鍵：%2 %3\n"
                                 "鍵が正しく変わったことを相手の管理者に確かめてから、端末で\n  %4\n"
                                 "を実行して古い鍵を消し、もう一度かけてください。")
                      .arg(where(), question.keyType, question.fingerprint, removal));
    // NOT_FOUND means there is no known_hosts file yet, UNKNOWN that the file has no entry for
    // this host. Both are a first meeting, so the user decides.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
      step_ = Step::HostKeyAnswer;
      Q_EMIT askHostKey(question);
      return;
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  fail(QStringLiteral("known_hosts を読めないため、%1 の鍵を確かめられませんでした（%2）。")
           .arg(where(), libraryError()));
}

void SshSession::answerHostKey(SshQuestions::HostKeyAnswer answer) {
  // An answer counts only while its question is open; one that comes after the call has ended is
  // dropped.
  if (step_ != Step::HostKeyAnswer) return;
  if (answer == SshQuestions::HostKeyAnswer::Refuse)
    return fail(QStringLiteral("%1 の鍵を信用しなかったため、接続しませんでした。").arg(where()));
  if (answer == SshQuestions::HostKeyAnswer::Remember) {
    // A folder made here is the owner's alone, as OpenSSH makes it; one that is there stays as it is.
    const bool made =
        QFileInfo(settings_.sshFolder).isDir() ||
        (QDir().mkpath(settings_.sshFolder) &&
         QFile::setPermissions(settings_.sshFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Failing to record the key does not stop the call: the user has accepted it, so a notice is
    // given and the key is trusted for this call only. The notice names the folder when that could
    // not be made, else libssh's error.
    if (!made || ssh_session_update_known_hosts(session_) != SSH_OK) {
      Q_EMIT notice(
          QStringLiteral("%1 の鍵を known_hosts に記録できませんでした（%2）。今回だけ信用して接続します。")
              .arg(where(), made ? libraryError() : settings_.sshFolder));
    }
  }
  step_ = Step::AuthNone;
  authNone();
}

// --- authentication: the agent, the keys of the ssh folder, a password ---

void SshSession::authenticate(int rc) {
  // Shared end of every authentication step: "again" polls the same step, success opens the
  // channel, a broken connection fails, and any other result moves on to the next way of logging
  // in, chosen by the current step.
  if (rc == SSH_AUTH_AGAIN) return poll(true);
  if (rc == SSH_AUTH_SUCCESS) {
    step_ = Step::OpenChannel;
    return openChannel();
  }
  if (rc == SSH_AUTH_ERROR)
    return fail(QStringLiteral("%1 との認証の途中で接続が切れました（%2）。").arg(where(), libraryError()));
  switch (step_) {
    case Step::AuthNone:
      // libssh knows the methods the host allows only after a "none" request has been answered, so
      // that request has to come first.
      methods_ = ssh_userauth_list(session_, nullptr);
      step_ = Step::Agent;
      return agent();
    case Step::Agent:
      return nextKey();
    case Step::OfferKey:
    case Step::SignKey:
      return nextKey();
    default:
      break;
  }
  // Only the password and keyboard-interactive steps get here. The record the secret was asked
  // with goes back, so the asker can tell which one was refused.
  Q_EMIT secretRefused(secret_);
  fail(QStringLiteral("%1 にパスワードを受け付けられませんでした。").arg(where()));
}

void SshSession::authNone() { authenticate(ssh_userauth_none(session_, nullptr)); }

void SshSession::agent() {
  const char* socket = std::getenv("SSH_AUTH_SOCK");
  // Without an agent socket, or when the host takes no public keys, the step is skipped and the
  // key files are next.
  if (!(methods_ & SSH_AUTH_METHOD_PUBLICKEY) || !socket || !*socket) return nextKey();
  authenticate(ssh_userauth_agent(session_, nullptr));
}

// Drops the previous key and offers the next usable file. keyIndex_ starts at -1 and is never set
// back, so each file gets one turn: if id_ed25519 is absent and id_ecdsa is refused, the next call
// begins at id_rsa. With none left, the password's turn comes.
void SshSession::nextKey() {
  poll(false);
  ssh_key_free(publicKey_);
  ssh_key_free(privateKey_);
  publicKey_ = privateKey_ = nullptr;
  if (methods_ & SSH_AUTH_METHOD_PUBLICKEY) {
    while (++keyIndex_ < static_cast<int>(std::size(kKeyFiles))) {
      keyPath_ = QDir(settings_.sshFolder).filePath(QString::fromLatin1(kKeyFiles[keyIndex_]));
      if (!QFileInfo(keyPath_).isFile()) continue;
      const QByteArray path = QFile::encodeName(keyPath_);
      if (ssh_pki_import_pubkey_file((path + ".pub").constData(), &publicKey_) != SSH_OK) {
        // Without its public half a key is offered only when it is not locked.
        if (ssh_pki_import_privkey_file(path.constData(), nullptr, nullptr, nullptr, &privateKey_) !=
                SSH_OK ||
            ssh_pki_export_privkey_to_pubkey(privateKey_, &publicKey_) != SSH_OK)
          continue;
      }
      step_ = Step::OfferKey;
      return offerKey();
    }
  }
  askPassword();
}

// Asks whether the host would accept the public key, without signing anything. The private key is
// loaded only after a yes, so no passphrase is asked for a key the host would refuse.
void SshSession::offerKey() {
  const int rc = ssh_userauth_try_publickey(session_, nullptr, publicKey_);
  if (rc != SSH_AUTH_SUCCESS) return authenticate(rc);
  poll(false);
  // nextKey() has already loaded the private key when there was no usable .pub file.
  if (privateKey_) return signKey();
  loadPrivateKey(nullptr);
}

// Called first with null, which succeeds for a key without a passphrase; otherwise the passphrase
// is asked for, and answerSecret() calls again with it.
void SshSession::loadPrivateKey(const char* passphrase) {
  const QByteArray path = QFile::encodeName(keyPath_);
  if (ssh_pki_import_privkey_file(path.constData(), passphrase, nullptr, nullptr, &privateKey_) == SSH_OK) {
    step_ = Step::SignKey;
    return signKey();
  }
  // A wrong passphrase is not asked for again: the refusal is reported and the next key gets its
  // turn.
  if (passphrase) {
    Q_EMIT secretRefused(secret_);
    Q_EMIT notice(QStringLiteral("鍵 %1 のパスフレーズが違います。").arg(keyPath_));
    return nextKey();
  }
  secret_ = {.kind = SshQuestions::SecretKind::Passphrase,
             .about = keyPath_,
             .key = QStringLiteral("ssh/passphrase:%1").arg(keyPath_)};
  step_ = Step::PassphraseAnswer;
  Q_EMIT askSecret(secret_);
}

void SshSession::signKey() {
  // Set before the request so that polling repeats the signature and not the offer; both callers
  // may arrive from another step.
  step_ = Step::SignKey;
  authenticate(ssh_userauth_publickey(session_, nullptr, privateKey_));
}

void SshSession::askPassword() {
  // The keys are used up by now, so a host that takes neither passwords nor keyboard-interactive
  // leaves nothing to try.
  if (!(methods_ & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE)))
    return fail(QStringLiteral("%1 に、こちらの鍵で認証されませんでした。").arg(where()));
  // libssh has put in the user running the program when the entry names none.
  char* named = nullptr;
  const QString user = ssh_options_get(session_, SSH_OPTIONS_USER, &named) == SSH_OK
                           ? QString::fromUtf8(named)
                           : settings_.user;
  ssh_string_free_char(named);
  // Builds user@host:port, for example guest@host:22, with the key ssh/guest@host:22, so that
  // secrets for different users or ports stay apart.
  const QString about = QStringLiteral("%1@%2:%3").arg(user, settings_.host).arg(settings_.port);
  secret_ = {
      .kind = SshQuestions::SecretKind::Password, .about = about, .key = QStringLiteral("ssh/") + about};
  step_ = Step::PasswordAnswer;
  Q_EMIT askSecret(secret_);
}

void SshSession::answerSecret(const std::optional<QString>& secret) {
  if (step_ == Step::PassphraseAnswer) {
    // Giving no passphrase gives up only this key; giving no password, further down, ends the
    // call.
    if (!secret) return nextKey();
    QByteArray passphrase = secret->toUtf8();
    loadPrivateKey(passphrase.constData());
    wipe(passphrase);
    return;
  }
  if (step_ != Step::PasswordAnswer) return;
  if (!secret) return fail(QStringLiteral("%1 のパスワードがないため、接続しませんでした。").arg(where()));
  password_ = secret->toUtf8();
  // Plain password authentication is preferred when the host offers both. advance() then starts
  // whichever step was set.
  step_ = (methods_ & SSH_AUTH_METHOD_PASSWORD) ? Step::Password : Step::KeyboardInteractive;
  advance();
}

void SshSession::password() {
  const int rc = ssh_userauth_password(session_, nullptr, password_.constData());
  // While the answer is "again" the call must be repeated with the same password, so it is wiped
  // only once the outcome is known.
  if (rc != SSH_AUTH_AGAIN) wipe(password_);
  authenticate(rc);
}

// The host's questions are answered with the password while it asks one
// hidden question at a time, twice at most; anything more is for the user at
// the terminal after the login, which this is not.
void SshSession::keyboardInteractive() {
  int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
  // Each SSH_AUTH_INFO is one round of questions. A round with none, which may carry just a
  // message, is answered by calling again.
  while (rc == SSH_AUTH_INFO) {
    const int prompts = ssh_userauth_kbdint_getnprompts(session_);
    if (prompts > 0) {
      char echo = 0;
      ssh_userauth_kbdint_getprompt(session_, 0, &echo);
      // Only a lone hidden question is counted. The first and second raise the count to 1 and 2
      // and get the password; a third makes it 3 and ends the call.
      if (prompts != 1 || echo || ++passwordRounds_ > 2) {
        wipe(password_);
        return fail(
            QStringLiteral("%1 がパスワードのほかにも答えを求めたため、接続できませんでした。").arg(where()));
      }
      ssh_userauth_kbdint_setanswer(session_, 0, password_.constData());
    }
    rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
  }
  if (rc != SSH_AUTH_AGAIN) wipe(password_);
  authenticate(rc);
}

// --- the shell ---

void SshSession::openChannel() {
  // Polling comes back through here, so the channel is made only the first time.
  if (!channel_) channel_ = ssh_channel_new(session_);
  if (!channel_) return fail(QStringLiteral("%1 に SSH のチャネルを開けませんでした。").arg(where()));
  const int rc = ssh_channel_open_session(channel_);
  if (rc == SSH_AGAIN) return poll(true);
  if (rc != SSH_OK)
    return fail(
        QStringLiteral("%1 に SSH のチャネルを開けませんでした（%2）。").arg(where(), libraryError()));
  step_ = Step::Pty;
  pty();
}

// Uses the size held in the settings, so a resize() that came before this request is already in
// it.
void SshSession::pty() {
  const QByteArray type = settings_.terminalType.toLatin1();
  const int rc = ssh_channel_request_pty_size(channel_, type.constData(), settings_.columns, settings_.rows);
  if (rc == SSH_AGAIN) return poll(true);
  if (rc != SSH_OK)
    return fail(QStringLiteral("%1 に端末を用意してもらえませんでした（%2）。").arg(where(), libraryError()));
  step_ = Step::Shell;
  shell();
}

void SshSession::shell() {
  const int rc = ssh_channel_request_shell(channel_);
  if (rc == SSH_AGAIN) return poll(true);
  if (rc != SSH_OK)
    return fail(QStringLiteral("%1 でシェルを開けませんでした（%2）。").arg(where(), libraryError()));
  qCDebug(lcNetModem) << "ssh: shell open on" << settings_.host << settings_.port;
  step_ = Step::Open;
  poll(false);
  // Until now the timer alone drove libssh; from here the socket's readiness wakes pump().
  readable_ = std::make_unique<QSocketNotifier>(ssh_get_fd(session_), QSocketNotifier::Read);
  connect(readable_.get(), &QSocketNotifier::activated, this, &SshSession::pump);
  Q_EMIT opened();
  // libssh may already hold output it read along with the shell's reply, for which the socket
  // would not signal again. Bytes and credit that came before the shell opened are put to use here
  // too.
  pump();
}

void SshSession::grant(qint64 bytes) {
  // Credit given before the shell is open adds up and waits for the first pump().
  credit_ += bytes;
  if (step_ == Step::Open) pump();
}

void SshSession::send(const QByteArray& bytes) {
  if (step_ == Step::Over) return;
  // Bytes sent during the login are kept and go out once the shell opens.
  outgoing_ += bytes;
  if (step_ == Step::Open) pump();
}

void SshSession::resize(int columns, int rows) {
  settings_.columns = columns;
  settings_.rows = rows;
  if (step_ == Step::Open) ssh_channel_change_pty_size(channel_, columns, rows);
}

void SshSession::sendBreak() {
  // Unlike bytes, a break is not kept for later: outside an open shell it is dropped.
  if (step_ == Step::Open) ssh_channel_request_send_break(channel_, 0);
}

// Reads while the terminal has room, writes what the channel's window takes;
// the socket's readiness calls again, and the poll while writing waits.
void SshSession::pump() {
  if (step_ != Step::Open) return;
  char buffer[kReadChunk];
  // The pseudo-terminal joins the shell's errors to its output; a host may still send some apart.
  for (const int stream : {0, 1}) {
    // Both streams draw on the same credit. With 20000 granted and plenty waiting, the first read
    // asks for 16384 bytes and the next for the remaining 3616.
    while (credit_ > 0) {
      const int n = ssh_channel_read_nonblocking(
          channel_, buffer, static_cast<uint32_t>(std::min<qint64>(credit_, kReadChunk)), stream);
      if (n == SSH_ERROR)
        return fail(QStringLiteral("%1 との SSH の接続が切れました（%2）。").arg(where(), libraryError()));
      // Zero means nothing is waiting, and libssh's end-of-file code is negative too; the closing
      // itself is dealt with after both streams have been read.
      if (n <= 0) break;
      credit_ -= n;
      // The bytes are copied out of the stack buffer, since the signal is delivered later on
      // another thread.
      Q_EMIT received(QByteArray(buffer, n));
    }
  }
  if (step_ != Step::Open) return;
  // With the credit used up, output may still be unread, so the end is reported only when there
  // was credit left to read everything.
  if (credit_ > 0 && (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_))) {
    qCDebug(lcNetModem) << "ssh: the host closed the channel";
    release();
    Q_EMIT hostClosed();
    return;
  }
  // Writes no more than the channel's window takes: with 5000 bytes waiting and a window of 2000,
  // 2000 go now and 3000 stay for a later round.
  const qint64 room = std::min<qint64>(outgoing_.size(), ssh_channel_window_size(channel_));
  if (room > 0) {
    const int n = ssh_channel_write(channel_, outgoing_.constData(), static_cast<uint32_t>(room));
    if (n == SSH_ERROR)
      return fail(QStringLiteral("%1 との SSH の接続が切れました（%2）。").arg(where(), libraryError()));
    if (n > 0) {
      outgoing_.remove(0, n);
      Q_EMIT written(n);
    }
  }
  // Without credit nothing is read, and a notifier left on would fire over and over for the same
  // waiting data; grant() calls pump(), which turns it on again.
  readable_->setEnabled(credit_ > 0);
  // The notifier watches for reading only, so waiting output needs the timer to get another try.
  poll(!outgoing_.isEmpty() || (ssh_get_status(session_) & SSH_WRITE_PENDING));
}

// --- the window's side ---

SshLink::SshLink(const SshSettings& settings, SshQuestions* questions, QObject* parent)
    : QObject(parent), questions_(questions), thread_(new QThread), session_(new SshSession(settings)) {
  // The session has no parent because an object with one cannot be moved to another thread.
  session_->moveToThread(thread_);
  connect(session_, &SshSession::opened, this, &SshLink::opened);
  connect(session_, &SshSession::failed, this, &SshLink::failed);
  connect(session_, &SshSession::received, this, &SshLink::received);
  connect(session_, &SshSession::hostClosed, this, &SshLink::hostClosed);
  connect(session_, &SshSession::notice, this, &SshLink::notice);
  // With this as context the lambda runs on the window's thread, so unsent_ is touched there alone
  // and needs no lock.
  connect(session_, &SshSession::written, this, [this](qint64 n) {
    unsent_ -= n;
    Q_EMIT written();
  });
  connect(session_, &SshSession::askHostKey, this, &SshLink::onHostKey);
  connect(session_, &SshSession::askSecret, this, &SshLink::onSecret);
  connect(session_, &SshSession::secretRefused, this, [this](const SshQuestions::Secret& secret) {
    if (questions_) questions_->refused(secret);
  });
  // The thread object deletes itself once finished, even if hangUp() stopped waiting for it.
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  thread_->start();
  toSession([](SshSession& s) { s.start(); });
}

SshLink::~SshLink() { hangUp(); }

// The session ends on its own thread, which then ends too.
void SshLink::hangUp() {
  // session_ and thread_ may be gone after the first call, so the destructor's call must not reach
  // them again.
  if (std::exchange(hungUp_, true)) return;
  session_->disconnect(this);
  QThread* thread = thread_;
  SshSession* session = session_;
  // The session is deleted on its own thread because its timer and notifiers live there. Calls
  // posted earlier are handled first.
  QMetaObject::invokeMethod(
      session,
      [session, thread] {
        delete session;
        thread->quit();
      },
      Qt::QueuedConnection);
  thread->wait(QDeadlineTimer(kLongestCloseMs));
}

template <typename F>
void SshLink::toSession(F f) {
  if (hungUp_) return;
  SshSession* session = session_;
  // The function is copied into the queued call, since the caller has returned by the time it
  // runs.
  QMetaObject::invokeMethod(
      session, [session, f] { f(*session); }, Qt::QueuedConnection);
}

void SshLink::send(const QByteArray& bytes) {
  // Counted at once and taken back as written() reports arrive: 100 bytes sent, then 60 and 40
  // written, gives 100, 40 and 0.
  unsent_ += bytes.size();
  toSession([bytes](SshSession& s) { s.send(bytes); });
}

void SshLink::grant(qint64 bytes) {
  toSession([bytes](SshSession& s) { s.grant(bytes); });
}

void SshLink::resize(int columns, int rows) {
  toSession([columns, rows](SshSession& s) { s.resize(columns, rows); });
}

void SshLink::sendBreak() {
  toSession([](SshSession& s) { s.sendBreak(); });
}

// The user's answer may take long; the call may have ended meanwhile, and the link with it.
void SshLink::onHostKey(const SshQuestions::HostKey& key) {
  // Asking may run an event loop in which the link is deleted, so no member is touched afterwards
  // until this pointer has been checked.
  const QPointer<SshLink> self(this);
  Q_EMIT asking(true);
  const SshQuestions::HostKeyAnswer answer =
      questions_ ? questions_->hostKey(key) : SshQuestions::HostKeyAnswer::Refuse;
  if (!self) return;
  Q_EMIT asking(false);
  toSession([answer](SshSession& s) { s.answerHostKey(answer); });
}

void SshLink::onSecret(const SshQuestions::Secret& secret) {
  const QPointer<SshLink> self(this);
  Q_EMIT asking(true);
  // Without anyone to ask there is no answer, which skips a locked key and ends a call that needs
  // a password.
  const std::optional<QString> answer = questions_ ? questions_->secret(secret) : std::nullopt;
  if (!self) return;
  Q_EMIT asking(false);
  toSession([answer](SshSession& s) { s.answerSecret(answer); });
}
