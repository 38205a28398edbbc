#pragma once

#include "platform/secret_store.h"

#include <QString>

#include <optional>

namespace QKeychain {
class Job;
}

// The desktop's secret store (Secret Service or KWallet) through QtKeychain,
// under the service name "Quorrin". Each call waits for its answer in a local
// event loop, at most a few seconds. There is no fallback to a plain file: when
// no store answers, available() says so and the caller keeps its own form.
class KeychainSecretStore final : public SecretStore {
 public:
  // `probeKey` is read once to learn whether a store answers at all.
  explicit KeychainSecretStore(QString probeKey, int timeoutMs = 5000);

  bool available() override;
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& secret) override;
  bool remove(const QString& key) override;

 private:
  struct Answer {
    bool finished = false;
    int error = 0;  // QKeychain::Error
    QString text;
  };

  // Starts the job and waits for it; the job deletes itself when it finishes,
  // even after a timeout.
  Answer run(QKeychain::Job* job) const;

  QString probeKey_;
  int timeoutMs_;
  std::optional<bool> available_;
};
