/*
 * Runs a one-call SSH server on a loopback port that asks its caller one question of a chosen
 * length and refuses every login. The constructor opens the listener and starts serve() on a
 * thread; serve() accepts one caller, exchanges keys and hands the session to answer(), which
 * replies until the caller goes. stopping_ and the socket in caller_, guarded by callerLock_, let
 * the destructor end that thread from outside.
 */
#include "netmodem/hostile_ssh_host.h"

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kAcceptStepMs = 100;

}  // namespace

PromptingSshHost::PromptingSshHost(qsizetype promptBytes) : promptBytes_(promptBytes) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at 0, so the kernel picks a free one and getsockname reads back which.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    problem_ = QStringLiteral("no loopback port to listen on");
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, as the thread reads listener_ from its first step.
  thread_ = std::thread([this] { serve(); });
}

PromptingSshHost::~PromptingSshHost() {
  stopping_ = true;
  {
    const std::lock_guard<std::mutex> held(callerLock_);
    if (caller_ >= 0) ::shutdown(caller_, SHUT_RDWR);
  }
  // The listener is closed after the join, since the thread may still be polling it.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

QByteArray PromptingSshHost::address() const {
  return "ssh://someone@127.0.0.1:" + QByteArray::number(port_);
}

void PromptingSshHost::serve() {
  pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
  while (!stopping_ && ::poll(&waiting, 1, kAcceptStepMs) == 0) {
  }
  if (stopping_) return;
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ssh_bind bind = ssh_bind_new();
  ssh_session session = ssh_new();
  ssh_key key = nullptr;
  bool processConfig = false;
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &processConfig);
  // The bind keeps the key and frees it with itself.
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) == SSH_OK &&
      ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) == SSH_OK) {
    {
      const std::lock_guard<std::mutex> held(callerLock_);
      caller_ = fd;
    }
    // The session owns the socket from here and closes it when freed.
    if (ssh_bind_accept_fd(bind, session, fd) == SSH_OK && ssh_handle_key_exchange(session) == SSH_OK)
      answer(session);
  } else {
    ssh_key_free(key);
    ::close(fd);
  }
  // Clearing caller_ under the lock before the session closes the socket keeps the destructor from
  // shutting down a descriptor number that has been reused.
  const std::lock_guard<std::mutex> held(callerLock_);
  caller_ = -1;
  ssh_disconnect(session);
  ssh_free(session);
  ssh_bind_free(bind);
}

void PromptingSshHost::answer(ssh_session session) {
  const std::string prompt(static_cast<size_t>(promptBytes_), 'P');
  const char* prompts[] = {prompt.c_str()};
  char echo[] = {0};
  // ssh_message_get gives null once the connection ends. The caller's answer to the question takes
  // the else branch and is refused, with keyboard-interactive named as the method to go on with.
  while (ssh_message message = ssh_message_get(session)) {
    if (ssh_message_type(message) == SSH_REQUEST_AUTH &&
        ssh_message_subtype(message) == SSH_AUTH_METHOD_INTERACTIVE &&
        !ssh_message_auth_kbdint_is_response(message)) {
      ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
      asked_ = true;
    } else {
      ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_INTERACTIVE);
      ssh_message_reply_default(message);
    }
    ssh_message_free(message);
  }
}
