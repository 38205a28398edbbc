#pragma once

#include "netmodem/ssh_questions.h"

class Dialogs;
class SecretStore;

// The network modem's SSH questions put to the user: the host's key in a
// message box, secrets from the store first and then asked for, kept in the
// store only when the user ticks the box.
class SshAsking : public SshQuestions {
 public:
  SshAsking(Dialogs& dialogs, SecretStore& secrets) : dialogs_(dialogs), secrets_(secrets) {}

  HostKeyAnswer hostKey(const HostKey& key) override;
  std::optional<QString> secret(const Secret& secret) override;
  void refused(const Secret& secret) override;

 private:
  Dialogs& dialogs_;
  SecretStore& secrets_;
};
