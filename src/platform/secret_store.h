#pragma once

#include <QString>

#include <optional>

// Where the user's password lives when the desktop offers a secret store.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // False when there is no usable store (no session bus, no secret service,
  // a keyring that cannot be asked); the caller then keeps its own form.
  virtual bool available() = 0;
  // Nothing when no secret is stored under the key or the store failed.
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual bool write(const QString& key, const QString& secret) = 0;
  virtual bool remove(const QString& key) = 0;
};
