#include "common/memory_secret_store.h"

std::optional<QString> MemorySecretStore::read(const QString& key) {
  if (!available_) return std::nullopt;
  const auto found = secrets_.constFind(key);
  if (found == secrets_.constEnd()) return std::nullopt;
  return *found;
}

bool MemorySecretStore::write(const QString& key, const QString& secret) {
  if (!available_ || writesFail_) return false;
  secrets_.insert(key, secret);
  return true;
}

bool MemorySecretStore::remove(const QString& key) {
  if (!available_ || removesFail_) return false;
  secrets_.remove(key);
  return true;
}
