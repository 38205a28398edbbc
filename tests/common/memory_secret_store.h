#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QString>

// A secret store in memory. Switched off it behaves as a desktop without one:
// unavailable, and every call fails. With failing writes it is available but
// refuses to keep anything, as a locked keyring that the user will not open;
// with failing removals it keeps what it has.
class MemorySecretStore final : public SecretStore {
 public:
  explicit MemorySecretStore(bool available = true) : available_(available) {}

  void setAvailable(bool available) { available_ = available; }
  void setWritesFail(bool fail) { writesFail_ = fail; }
  void setRemovesFail(bool fail) { removesFail_ = fail; }
  // What is kept, whether or not the store is switched on.
  const QHash<QString, QString>& secrets() const { return secrets_; }

  bool available() override { return available_; }
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& secret) override;
  bool remove(const QString& key) override;

 private:
  bool available_;
  bool writesFail_ = false;
  bool removesFail_ = false;
  QHash<QString, QString> secrets_;
};
