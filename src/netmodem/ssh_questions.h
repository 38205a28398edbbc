#pragma once

#include <QString>

#include <optional>

// What an SSH call needs from the user: whether to trust a host's key seen
// for the first time, and the secrets of authentication. The network modem
// has no windows; the program answers through its dialogs and secret store.
// Asked on the window's thread, one question at a time.
class SshQuestions {
 public:
  enum class HostKeyAnswer { Remember, ThisTime, Refuse };
  struct HostKey {
    QString host;
    quint16 port = 0;
    QString keyType{};      // "ssh-ed25519", ...
    QString fingerprint{};  // "SHA256:..." as OpenSSH shows it
  };

  enum class SecretKind { Passphrase, Password };
  struct Secret {
    SecretKind kind = SecretKind::Password;
    QString about;  // the key file, or "user@host:port"
    QString key;    // the secret store's name for it
  };

  virtual ~SshQuestions() = default;

  virtual HostKeyAnswer hostKey(const HostKey& key) = 0;
  // The stored secret, or else the user's answer (kept when the user says
  // so); nothing when there is neither.
  virtual std::optional<QString> secret(const Secret& secret) = 0;
  // The host or the key file refused the secret: a stored one is forgotten,
  // so the next call asks.
  virtual void refused(const Secret& secret) = 0;
};
