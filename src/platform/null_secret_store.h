#pragma once

#include "platform/secret_store.h"

// No secret store: the password stays in the settings file's own form.
class NullSecretStore final : public SecretStore {
 public:
  bool available() override { return false; }
  std::optional<QString> read(const QString&) override { return std::nullopt; }
  bool write(const QString&, const QString&) override { return false; }
  bool remove(const QString&) override { return false; }
};
