/*
 * Takes one SSH call from name lookup to shell as a chain of steps, none of which waits inside
 * libssh. A step calls libssh; on "again" it returns, and a socket notifier has advance() run the
 * same step once more; on success it enters the next step and calls it directly. Questions for the
 * user park the chain in an answer step until answerHostKey() or answerSecret() moves it on. Once
 * the shell is open, pump() carries the data both ways. Endings go through release(), which leaves
 * step_ at Over, so what arrives later is ignored.
 */
#include "netmodem/ssh_session.h"

#include "netmodem/netmodem_log.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The most one read takes and one received() carries; pump() keeps a buffer of this size on its
// stack.
constexpr qint64 kReadChunk = 16 * 1024;
// The keys OpenSSH's client tries, in its order, as files of the ssh folder.
constexpr const char* kKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

// The header holds the address list as void*, so its type is put back here.
addrinfo* asList(void* p) { return static_cast<addrinfo*>(p); }

// The bytes are overwritten before the memory is let go. fill() detaches a shared QByteArray
// first, so a copy held elsewhere would keep its bytes: secrets are to stay in one instance.
void wipe(QByteArray& secret) {
  secret.fill('\0');
  secret.clear();
}

}  // namespace

// Nothing is dialled until start(). The counters live on the heap because the header only declares
// their type.
SshSession::SshSession(SshSettings settings)
    : settings_(std::move(settings)), counts_(std::make_unique<ssh_counter_struct>()) {}

// Ends the call without a signal; failed() and hostClosed() come from the paths that call
// release() themselves.
SshSession::~SshSession() { release(); }

// Can run more than once, as after fail() and again in the destructor: what is freed is also set
// to null or -1. The notifiers go first, since they must not outlive the descriptor they watch,
// and the channel goes before the session it belongs to.
void SshSession::release() {
  connecting_.reset();
  readable_.reset();
  writable_.reset();
  if (channel_) {
    ssh_channel_close(channel_);
    ssh_channel_free(channel_);
    channel_ = nullptr;
  }
  // libssh closes the socket it was given when it fails on it, and forgets
  // it; otherwise it lets it go on disconnecting, and the socket is ours to
  // close. Closed twice, its number could by then be another file's.
  bool ours = fd_ >= 0;
  if (session_) {
    if (handedOver_ && ssh_get_fd(session_) != fd_) ours = false;
    ssh_disconnect(session_);
    ssh_free(session_);
    session_ = nullptr;
  }
  if (ours) ::close(fd_);
  fd_ = -1;
  if (addresses_) freeaddrinfo(asList(addresses_));
  addresses_ = nullptr;
  ssh_key_free(publicKey_);
  ssh_key_free(privateKey_);
  publicKey_ = privateKey_ = nullptr;
  wipe(password_);
  step_ = Step::Over;
}

// The text belongs to the session, so it is copied out here. Callers pass it as an argument to
// fail(), which means it is read before release() frees the session.
QString SshSession::libraryError() const {
  return session_ ? QString::fromUtf8(ssh_get_error(session_)) : QString();
}

// Only the first failure is reported, as release() leaves the step at Over. The session and
// channel are gone on return, so callers return at once.
void SshSession::fail(CallFailure::Code code, const QString& detail) {
  if (step_ == Step::Over) return;
  qCDebug(lcNetModem) << "ssh" << settings_.host << settings_.port << "ends:" << detail;
  // Released before the signal, so a slot that calls back in finds the call already over.
  release();
  Q_EMIT failed(CallFailure{code, detail});
}

// Several steps share one stage, and reached() is emitted only when the stage changes: going from
// Agent to OfferKey stays in Login and says nothing. The ranges compare enum values, so a new Step
// must be declared between the right neighbours. Steps outside them, such as Connecting or Open,
// keep the last stage.
void SshSession::enter(Step step) {
  step_ = step;
  Stage stage = stage_;
  if (step == Step::KeyExchange || step == Step::HostKeyAnswer) {
    stage = Stage::KeyExchange;
  } else if (step >= Step::AuthNone && step <= Step::KeyboardInteractive) {
    stage = Stage::Login;
  } else if (step >= Step::OpenChannel && step <= Step::Shell) {
    stage = Stage::Shell;
  }
  if (stage == stage_) return;
  stage_ = stage;
  Q_EMIT reached(stage);
}

// libssh said "again": the step runs again once the socket is ready. libssh
// also says it after a fatal error of its own that nothing else reports (a
// packet too large for it, say), on which the call would wait for ever.
void SshSession::waitForHost(CallFailure::Code ifBroken) {
  // `ifBroken` is the failure of the step that was waiting, so the user hears where the call
  // stopped.
  if (ssh_get_status(session_) & SSH_CLOSED_ERROR) return fail(ifBroken, libraryError());
  watchSocket(true);
}

// While the user is asked, what libssh still has to send goes on going out,
// and nothing is read.
void SshSession::waitForUser(Step step) {
  enter(step);
  watchSocket(false);
}

// A socket can nearly always be written to, so the write notifier is on only while libssh has
// output left; otherwise it would fire without end.
void SshSession::watchSocket(bool readable) {
  readable_->setEnabled(readable);
  writable_->setEnabled(ssh_get_status(session_) & SSH_WRITE_PENDING);
}

// Both notifiers end up here. A libssh call that said "again" has to be repeated as the same call,
// which is why step_ names the call in progress and not the last one finished.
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
    case Step::Idle:
    case Step::Connecting:
    case Step::Over:
      return;
    case Step::HostKeyAnswer:
    case Step::PassphraseAnswer:
    case Step::PasswordAnswer:
      // A timeout of 0 sends what the socket takes now. If something is left, watchSocket() keeps
      // the write notifier on and this runs again.
      if (ssh_blocking_flush(session_, 0) == SSH_ERROR)
        return fail(CallFailure::Code::LoginBroken, libraryError());
      return watchSocket(false);
  }
}

// --- the connection ---

// The name is looked up here, on the session's thread, where waiting for it holds nothing else up.
void SshSession::start() {
  qCDebug(lcNetModem) << "ssh: dialling" << settings_.host << "port" << settings_.port;
  addrinfo hints{};
  // IPv4 and IPv6 addresses are both wanted; tryAddress() goes through them in the order given.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(settings_.host.toUtf8().constData(),
                             QByteArray::number(settings_.port).constData(), &hints, &list);
  if (rc != 0 || !list)
    return fail(CallFailure::Code::NameNotFound, QString::fromLocal8Bit(gai_strerror(rc)));
  addresses_ = list;
  address_ = list;
  enter(Step::Connecting);
  tryAddress();
}

// Goes on from address_ until a connection is made or under way. In the second case
// onTcpWritable() learns the outcome and, on failure, comes back here with the next address.
void SshSession::tryAddress() {
  for (; address_; address_ = asList(address_)->ai_next) {
    const addrinfo* a = asList(address_);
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
  // A refusal from one address outweighs other errors: if the first of two refuses and the second
  // cannot be reached, the call ends as Refused.
  if (refusedSeen_) return fail(CallFailure::Code::Refused);
  fail(CallFailure::Code::Unreachable);
}

// Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
void SshSession::onTcpWritable() {
  connecting_.reset();
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error == 0) return connectTcp();
  qCDebug(lcNetModem) << "ssh: connect failed:" << std::strerror(error);
  if (error == ECONNREFUSED) refusedSeen_ = true;
  ::close(fd_);
  fd_ = -1;
  // Past the address that failed, or tryAddress() would dial it again.
  address_ = asList(address_)->ai_next;
  tryAddress();
}

void SshSession::connectTcp() {
  session_ = ssh_new();
  if (!session_) return fail(CallFailure::Code::SetupFailed);
  *counts_ = {};
  // libssh keeps this pointer and counts through it, so counts_ must outlive the session.
  ssh_set_counters(session_, nullptr, counts_.get());
  const QByteArray host = settings_.host.toUtf8();
  const unsigned int port = settings_.port;
  const QByteArray folder = QFile::encodeName(settings_.sshFolder);
  const QByteArray knownHosts =
      QFile::encodeName(QDir(settings_.sshFolder).filePath(QStringLiteral("known_hosts")));
  const QByteArray user = settings_.user.toUtf8();
  // With the descriptor set, libssh uses this connection and makes none of its own. The host and
  // port are still needed, to find the entry in known_hosts.
  bool ok = ssh_options_set(session_, SSH_OPTIONS_FD, &fd_) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_HOST, host.constData()) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_PORT, &port) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_SSH_DIR, folder.constData()) == SSH_OK &&
            ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) == SSH_OK;
  // With no user set, libssh fills in the one running the program; askPassword() reads that name
  // back.
  if (ok && !user.isEmpty()) ok = ssh_options_set(session_, SSH_OPTIONS_USER, user.constData()) == SSH_OK;
  if (!ok) return fail(CallFailure::Code::SetupFailed, libraryError());
  // From here on libssh's calls return SSH_AGAIN where they would have waited.
  ssh_set_blocking(session_, 0);
  readable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  writable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
  // A new notifier starts enabled; both stay off until a step asks for the socket.
  readable_->setEnabled(false);
  writable_->setEnabled(false);
  connect(readable_.get(), &QSocketNotifier::activated, this, &SshSession::advance);
  connect(writable_.get(), &QSocketNotifier::activated, this, &SshSession::advance);
  // Set just before the first ssh_connect(), from which libssh has the socket in use. Until then
  // release() closes it without asking libssh which descriptor it holds.
  handedOver_ = true;
  enter(Step::KeyExchange);
  keyExchange();
}

// Runs again from the start on each wake until the handshake is done; no login step begins before
// the host's key has been checked.
void SshSession::keyExchange() {
  const int rc = ssh_connect(session_);
  if (rc == SSH_AGAIN) return waitForHost(CallFailure::Code::KeyExchange);
  if (rc != SSH_OK) return fail(CallFailure::Code::KeyExchange, libraryError());
  checkHostKey();
}

// --- the host's key ---

void SshSession::checkHostKey() {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session_, &key) != SSH_OK) return fail(CallFailure::Code::NoHostKey);
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  // If no hash can be made, the fingerprint stays empty and the question still goes out.
  SshQuestions::HostKey question{.host = settings_.host, .port = settings_.port};
  question.keyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    question.fingerprint = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
  }
  // The question holds its own copies of the type and fingerprint, so the key can go before any of
  // the returns below.
  ssh_key_free(key);

  // Only a host with no entry leads to a question. A key that differs from the recorded one, or is
  // of another type than it, ends the call with no way to accept it here.
  switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
      enter(Step::AuthNone);
      return authNone();
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      qCDebug(lcNetModem) << "ssh: the host key of" << settings_.host << settings_.port << "changed";
      return fail(CallFailure::Code::HostKeyChanged, question.keyType + u' ' + question.fingerprint);
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
      // The step is entered before the signal: with a direct connection the answer may arrive
      // during the emit, and answerHostKey() drops it in any other step.
      waitForUser(Step::HostKeyAnswer);
      Q_EMIT askHostKey(question);
      return;
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  fail(CallFailure::Code::KnownHostsError, libraryError());
}

// An answer that comes after the call has ended, or a second one, is ignored.
void SshSession::answerHostKey(SshQuestions::HostKeyAnswer answer) {
  if (step_ != Step::HostKeyAnswer) return;
  if (answer == SshQuestions::HostKeyAnswer::Refuse) return fail(CallFailure::Code::HostKeyRefused);
  // ThisTime skips the writing. When Remember cannot be written, the user is given a notice and
  // the call goes on.
  if (answer == SshQuestions::HostKeyAnswer::Remember) {
    // A folder made here is the owner's alone, as OpenSSH makes it; one that is there stays as it is.
    const bool made =
        QFileInfo(settings_.sshFolder).isDir() ||
        (QDir().mkpath(settings_.sshFolder) &&
         QFile::setPermissions(settings_.sshFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!made || ssh_session_update_known_hosts(session_) != SSH_OK)
      Q_EMIT notice({CallFailure::Code::KnownHostsNotWritten, made ? libraryError() : settings_.sshFolder});
  }
  enter(Step::AuthNone);
  authNone();
}

// --- authentication: the agent, the keys of the ssh folder, a password ---

void SshSession::authenticate(int rc) {
  // Takes the result of all the login methods. "Again" and success are handled alike for each; any
  // other result short of an error moves on according to step_, so the step must be right before
  // the libssh call is made.
  if (rc == SSH_AUTH_AGAIN) return waitForHost(CallFailure::Code::LoginBroken);
  if (rc == SSH_AUTH_SUCCESS) {
    enter(Step::OpenChannel);
    return openChannel();
  }
  if (rc == SSH_AUTH_ERROR) return fail(CallFailure::Code::LoginBroken, libraryError());
  switch (step_) {
    case Step::AuthNone:
      // The host's list of methods is known only after the "none" request was turned down, so that
      // request comes first.
      methods_ = ssh_userauth_list(session_, nullptr);
      enter(Step::Agent);
      return agent();
    case Step::Agent:
      return nextKey();
    case Step::OfferKey:
    case Step::SignKey:
      return nextKey();
    default:
      break;
  }
  // Only the password steps get this far. The signal lets the owner forget a stored secret; there
  // is no second try within the call.
  Q_EMIT secretRefused(secret_);
  fail(CallFailure::Code::PasswordRefused);
}

void SshSession::authNone() { authenticate(ssh_userauth_none(session_, nullptr)); }

// Passed over when the host takes no keys or SSH_AUTH_SOCK is unset or empty.
void SshSession::agent() {
  const char* socket = std::getenv("SSH_AUTH_SOCK");
  if (!(methods_ & SSH_AUTH_METHOD_PUBLICKEY) || !socket || !*socket) return nextKey();
  authenticate(ssh_userauth_agent(session_, nullptr));
}

// keyIndex_ starts at -1 and only rises, so a file gets one turn in a call: after id_ed25519 (0)
// is turned down, the search goes on at 1, id_ecdsa. With the list used up, or no key login
// offered, the password is next.
void SshSession::nextKey() {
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
      enter(Step::OfferKey);
      return offerKey();
    }
  }
  askPassword();
}

// The host is first asked whether it would take the public key, so a passphrase is requested only
// for a key that can be of use. A private key loaded by nextKey() signs at once.
void SshSession::offerKey() {
  const int rc = ssh_userauth_try_publickey(session_, nullptr, publicKey_);
  if (rc != SSH_AUTH_SUCCESS) return authenticate(rc);
  if (privateKey_) return signKey();
  loadPrivateKey(nullptr);
}

// Called first with null, which is enough for a key that is not locked; if that fails, the
// passphrase is asked for. A failure with a passphrase gives up this key and goes on to the next
// one.
void SshSession::loadPrivateKey(const char* passphrase) {
  const QByteArray path = QFile::encodeName(keyPath_);
  if (ssh_pki_import_privkey_file(path.constData(), passphrase, nullptr, nullptr, &privateKey_) == SSH_OK) {
    enter(Step::SignKey);
    return signKey();
  }
  if (passphrase) {
    Q_EMIT secretRefused(secret_);
    Q_EMIT notice({CallFailure::Code::WrongPassphrase, keyPath_});
    return nextKey();
  }
  secret_ = {.kind = SshQuestions::SecretKind::Passphrase,
             .about = keyPath_,
             .key = QStringLiteral("ssh/passphrase:%1").arg(keyPath_)};
  waitForUser(Step::PassphraseAnswer);
  Q_EMIT askSecret(secret_);
}

void SshSession::signKey() {
  // offerKey() may come here still in OfferKey; without this, a wake after "again" would offer the
  // key anew instead of finishing the signature.
  enter(Step::SignKey);
  authenticate(ssh_userauth_publickey(session_, nullptr, privateKey_));
}

void SshSession::askPassword() {
  if (!(methods_ & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE)))
    return fail(CallFailure::Code::KeysRefused);
  // libssh has put in the user running the program when the entry names none.
  char* named = nullptr;
  const QString user = ssh_options_get(session_, SSH_OPTIONS_USER, &named) == SSH_OK
                           ? QString::fromUtf8(named)
                           : settings_.user;
  ssh_string_free_char(named);
  // For user "user" on "host", port 22, this is "user@host:22", and the secret is stored as
  // "ssh/user@host:22". Changing the form would leave stored passwords unfound.
  const QString about = QStringLiteral("%1@%2:%3").arg(user, settings_.host).arg(settings_.port);
  secret_ = {
      .kind = SshQuestions::SecretKind::Password, .about = about, .key = QStringLiteral("ssh/") + about};
  waitForUser(Step::PasswordAnswer);
  Q_EMIT askSecret(secret_);
}

// No answer means different things: without a passphrase the next key is tried, without a password
// the call ends.
void SshSession::answerSecret(const std::optional<QString>& secret) {
  if (step_ == Step::PassphraseAnswer) {
    if (!secret) return nextKey();
    QByteArray passphrase = secret->toUtf8();
    loadPrivateKey(passphrase.constData());
    wipe(passphrase);
    return;
  }
  if (step_ != Step::PasswordAnswer) return;
  if (!secret) return fail(CallFailure::Code::NoPassword);
  password_ = secret->toUtf8();
  // Where the host offers both ways, the plain password method is used.
  enter((methods_ & SSH_AUTH_METHOD_PASSWORD) ? Step::Password : Step::KeyboardInteractive);
  advance();
}

void SshSession::password() {
  const int rc = ssh_userauth_password(session_, nullptr, password_.constData());
  // After "again" the same call is repeated and needs the password, so it is wiped only once there
  // is a result.
  if (rc != SSH_AUTH_AGAIN) wipe(password_);
  authenticate(rc);
}

// The host's questions are answered with the password while it asks one
// hidden question at a time, twice at most; anything more is for the user at
// the terminal after the login, which this is not.
void SshSession::keyboardInteractive() {
  int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
  while (rc == SSH_AUTH_INFO) {
    const int prompts = ssh_userauth_kbdint_getnprompts(session_);
    // A round may hold no prompts, only text; it is passed on without an answer and does not
    // count.
    if (prompts > 0) {
      char echo = 0;
      ssh_userauth_kbdint_getprompt(session_, 0, &echo);
      // The count is a member because "again" leaves this function between rounds. Rounds one and
      // two are answered; the third makes it 3 and ends the call.
      if (prompts != 1 || echo || ++passwordRounds_ > 2) {
        wipe(password_);
        return fail(CallFailure::Code::MoreThanPassword);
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
  // This step may run several times; the channel made the first time has to be kept, as the
  // opening under way belongs to it.
  if (!channel_) channel_ = ssh_channel_new(session_);
  if (!channel_) return fail(CallFailure::Code::ChannelRefused);
  const int rc = ssh_channel_open_session(channel_);
  if (rc == SSH_AGAIN) return waitForHost(CallFailure::Code::ChannelRefused);
  if (rc != SSH_OK) return fail(CallFailure::Code::ChannelRefused, libraryError());
  enter(Step::Pty);
  pty();
}

void SshSession::pty() {
  const QByteArray type = settings_.terminalType.toLatin1();
  // The size is taken from settings_, so a resize() made during the login is already in it.
  const int rc = ssh_channel_request_pty_size(channel_, type.constData(), settings_.columns, settings_.rows);
  if (rc == SSH_AGAIN) return waitForHost(CallFailure::Code::TerminalRefused);
  if (rc != SSH_OK) return fail(CallFailure::Code::TerminalRefused, libraryError());
  enter(Step::Shell);
  shell();
}

void SshSession::shell() {
  const int rc = ssh_channel_request_shell(channel_);
  if (rc == SSH_AGAIN) return waitForHost(CallFailure::Code::ShellRefused);
  if (rc != SSH_OK) return fail(CallFailure::Code::ShellRefused, libraryError());
  qCDebug(lcNetModem) << "ssh: shell open on" << settings_.host << settings_.port;
  enter(Step::Open);
  // Told before the first pump(), so that no received() comes ahead of opened().
  Q_EMIT opened();
  pump();
}

// Credit adds up and may be given before the shell is open; it is then used by the first pump().
void SshSession::grant(qint64 bytes) {
  credit_ += bytes;
  if (step_ == Step::Open) pump();
}

// Bytes sent before the shell is open wait in outgoing_; after the end they are dropped.
void SshSession::send(const QByteArray& bytes) {
  if (step_ == Step::Over) return;
  outgoing_ += bytes;
  if (step_ == Step::Open) pump();
}

void SshSession::resize(int columns, int rows) {
  settings_.columns = columns;
  settings_.rows = rows;
  if (step_ == Step::Open) ssh_channel_change_pty_size(channel_, columns, rows);
}

void SshSession::sendBreak() {
  if (step_ == Step::Open) ssh_channel_request_send_break(channel_, 0);
}

// libssh sends a global request only when the one before has been answered,
// and its first call after that answer only takes the answer in: a call that
// sent nothing is made once more. Every server answers such a request, if
// only with a failure (RFC 4254, 4). What the call took in is read out as usual.
void SshSession::sendKeepAlive() {
  if (step_ != Step::Open) return;
  // If the count is 40 before and still 40 after, nothing went out and the request is made again;
  // 41 means it was sent.
  const uint64_t sent = counts_->out_packets;
  ssh_send_keepalive(session_);
  if (counts_->out_packets == sent) ssh_send_keepalive(session_);
  pump();
}

// Reads while the terminal has room, writes what the channel's window takes;
// the socket's readiness calls again.
void SshSession::pump() {
  if (step_ != Step::Open) return;
  char buffer[kReadChunk];
  bool data = false;
  // The pseudo-terminal joins the shell's errors to its output; a host may still send some apart.
  for (const int stream : {0, 1}) {
    // The two streams share the credit. With 20000 granted and plenty waiting, the first read
    // takes at most 16384 and the next at most 3616, then reading stops.
    while (credit_ > 0) {
      const int n = ssh_channel_read_nonblocking(
          channel_, buffer, static_cast<uint32_t>(std::min<qint64>(credit_, kReadChunk)), stream);
      if (n == SSH_ERROR) return fail(CallFailure::Code::ConnectionLost, libraryError());
      // Nothing there for now, or the end of the stream; which of the two is settled below.
      if (n <= 0) break;
      credit_ -= n;
      data = true;
      Q_EMIT received(QByteArray(buffer, n));
    }
  }
  // A slot of received() may call back into pump(), and that inner run may have ended the call and
  // freed the channel.
  if (step_ != Step::Open) return;
  // The shell's data tells of the host by itself; other packets are told of once a wake.
  if (counts_->in_packets != packetsHeard_) {
    packetsHeard_ = counts_->in_packets;
    if (!data) Q_EMIT heard();
  }
  // Credit left over means both streams were read until they were empty, so nothing is lost by
  // ending here. With no credit, data may still be waiting, and the end is told only after a later
  // grant().
  if (credit_ > 0 && (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_))) {
    qCDebug(lcNetModem) << "ssh: the host closed the channel";
    release();
    Q_EMIT hostClosed();
    return;
  }
  // With 5000 bytes queued and a window of 2000, 2000 are written and 3000 stay for a later run.
  const qint64 room = std::min<qint64>(outgoing_.size(), ssh_channel_window_size(channel_));
  if (room > 0) {
    const int n = ssh_channel_write(channel_, outgoing_.constData(), static_cast<uint32_t>(room));
    if (n == SSH_ERROR) return fail(CallFailure::Code::ConnectionLost, libraryError());
    if (n > 0) {
      outgoing_.remove(0, n);
      Q_EMIT written(n);
    }
  }
  if ((ssh_get_status(session_) & SSH_WRITE_PENDING) && ssh_blocking_flush(session_, 0) == SSH_ERROR)
    return fail(CallFailure::Code::ConnectionLost, libraryError());
  // Without credit the unread data would keep the read notifier firing, so it stays off until
  // grant() runs this again.
  watchSocket(credit_ > 0);
}
