#pragma once

#include "core/settings.h"
#include "core/settings_file.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class SecretStore;

struct SettingsLoadResult {
  enum class Outcome {
    Loaded,
    Missing,   // no file yet: the record holds the defaults
    Replaced,  // the file could not be read: the record holds the defaults
    Surplus,   // far more followed the last item: the record holds the items, the file is set aside
  };

  Outcome outcome = Outcome::Loaded;
  std::optional<SettingsFileError> error;  // Replaced by a malformed file: where and what
  QString setAsidePath;                    // where the unreadable file was moved; empty if it could not be
  QString message;                         // for the user; empty when there is nothing to tell
};

struct SettingsSaveResult {
  enum class PasswordStorage {
    NoPassword,   // the password is empty; nothing is kept for it
    SecretStore,  // in the desktop's secret store; the file's code is empty
    FileCode,     // as the code in the file
    NotStored,    // neither: no secret store, and the code cannot carry its characters
  };

  bool ok = false;                              // the file was written
  std::optional<SettingsFieldRefusal> refusal;  // a field that cannot be written; the file is untouched
  QString ioError;                              // why writing failed; the file is untouched
  PasswordStorage password = PasswordStorage::NoPassword;
  QString message;  // for the user; empty when there is nothing to tell
};

// Loads and saves the settings record as quorrin.ini, with the password in the
// desktop's secret store when there is one.
//
// A file that cannot be read is never overwritten: it is moved aside as
// "<file>.bad-YYYYMMDD-HHMMSS" (with "-2", "-3"... when that name is taken)
// before anything is written in its place.
class SettingsStore {
 public:
  // The secret store's key defaults to defaultSecretKey(path); `now` names the
  // set-aside files and defaults to the system clock.
  SettingsStore(QString path, SecretStore& secrets, QString secretKey = {},
                std::function<QDateTime()> now = {});

  // "password:" and the absolute folder of the settings file, so that two
  // installations of the program keep two passwords.
  static QString defaultSecretKey(const QString& path);

  // A missing file gives the defaults; so does a file that cannot be read, which
  // is moved aside. A file with much more after its last item gives its items
  // and is moved aside too; only its first megabyte is ever read. A non-empty PasswordCode gives the
  // password; an empty one leaves it to the secret store.
  SettingsLoadResult load(Settings& settings);

  // Writes the whole record atomically, readable by its owner alone. Stores the
  // password, sets `PasswordCode` to what the file holds, and leaves the file as
  // it was when a field is refused or writing fails.
  SettingsSaveResult save(Settings& settings);

 private:
  bool setAside(QString* asidePath, QString* error);
  SettingsSaveResult::PasswordStorage storePassword(Settings& settings);

  QString path_;
  SecretStore& secrets_;
  QString secretKey_;
  std::function<QDateTime()> now_;
};
