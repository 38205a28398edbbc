#include "platform/keychain_secret_store.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <utility>

namespace {

QString serviceName() { return QStringLiteral("Quorrin"); }

template <typename JobType>
JobType* makeJob(const QString& key) {
  auto* job = new JobType(serviceName());
  job->setKey(key);
  job->setAutoDelete(true);
  // Never a secret in a plain settings file behind the user's back.
  job->setInsecureFallback(false);
  return job;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString probeKey, int timeoutMs)
    : probeKey_(std::move(probeKey)), timeoutMs_(timeoutMs) {}

KeychainSecretStore::Answer KeychainSecretStore::run(QKeychain::Job* job) const {
  Answer answer;
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&answer, &loop](QKeychain::Job* done) {
    answer.finished = true;
    answer.error = done->error();
    if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done)) answer.text = reader->textData();
    loop.quit();
  });
  QTimer::singleShot(timeoutMs_, &loop, &QEventLoop::quit);
  job->start();
  // A late answer after a timeout finds the loop gone, and with it the connection.
  if (!answer.finished) loop.exec();
  return answer;
}

bool KeychainSecretStore::available() {
  if (!available_) {
    const Answer answer = run(makeJob<QKeychain::ReadPasswordJob>(probeKey_));
    available_ =
        answer.finished && (answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound);
  }
  return *available_;
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  const Answer answer = run(makeJob<QKeychain::ReadPasswordJob>(key));
  if (!answer.finished || answer.error != QKeychain::NoError) return std::nullopt;
  return answer.text;
}

bool KeychainSecretStore::write(const QString& key, const QString& secret) {
  auto* job = makeJob<QKeychain::WritePasswordJob>(key);
  job->setTextData(secret);
  const Answer answer = run(job);
  return answer.finished && answer.error == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString& key) {
  const Answer answer = run(makeJob<QKeychain::DeletePasswordJob>(key));
  return answer.finished && (answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound);
}
