#include "shell/settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

#include "platform/secret_store.h"
#include "platform/whole_file.h"
#include "shell/password_code.h"

namespace {

// Whether the file at the path could be loaded as it stands.
bool readable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return file.error() == QFileDevice::NoError && parseSettingsFile(bytes).ok();
}

QString notStoredMessage() {
  return QStringLiteral(
      "パスワードに保存できない文字（小文字の d から z、かな、全角文字など）が含まれているため、"
      "パスワードは保存しませんでした。\n"
      "このまま接続できますが、次に起動したときはもう一度入力してください。");
}

}  // namespace

SettingsStore::SettingsStore(QString path, SecretStore& secrets, QString secretKey,
                             std::function<QDateTime()> now)
    : path_(std::move(path)),
      secrets_(secrets),
      secretKey_(secretKey.isEmpty() ? defaultSecretKey(path_) : std::move(secretKey)),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {}

QString SettingsStore::defaultSecretKey(const QString& path) {
  return QStringLiteral("password:%1").arg(QFileInfo(path).absolutePath());
}

SettingsLoadResult SettingsStore::load(Settings& settings) {
  SettingsLoadResult result;
  QFile file(path_);
  if (!file.exists()) {
    settings = Settings::defaults();
    result.outcome = SettingsLoadResult::Outcome::Missing;
    return result;
  }

  QString problem;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      problem = file.errorString();
    } else {
      ParsedSettings parsed = parseSettingsFile(bytes);
      if (parsed.ok()) {
        settings = std::move(parsed.settings);
        if (!settings.PasswordCode.isEmpty()) {
          settings.Password = decodePasswordCode(settings.PasswordCode);
        } else if (secrets_.available()) {
          settings.Password = secrets_.read(secretKey_).value_or(QString());
        }
        return result;
      }
      result.error = parsed.error;
      problem = parsed.error->describe();
    }
  } else {
    problem = file.errorString();
  }

  settings = Settings::defaults();
  result.outcome = SettingsLoadResult::Outcome::Replaced;
  result.message = QStringLiteral("設定ファイル %1 を読めませんでした（%2）。\n標準の設定で始めます。\n")
                       .arg(path_, problem);
  QString asideError;
  if (setAside(&result.setAsidePath, &asideError)) {
    result.message += QStringLiteral("読めなかったファイルは %1 として残しました。").arg(result.setAsidePath);
  } else {
    result.message +=
        QStringLiteral("読めなかったファイルの名前を変えられなかったため（%1）、設定は保存できません。")
            .arg(asideError);
  }
  return result;
}

SettingsSaveResult SettingsStore::save(Settings& settings) {
  SettingsSaveResult result;
  Settings record = settings;
  record.PasswordCode.clear();
  if (SerializedSettings check = serializeSettingsFile(record); !check.ok()) {
    result.refusal = check.refusal;
    result.message = QStringLiteral("設定を保存できませんでした: %1。").arg(check.refusal->describe());
    return result;
  }

  // A file the program cannot read may still be the user's only copy; it goes aside, never under.
  if (QFileInfo::exists(path_) && !readable(path_)) {
    QString aside;
    if (!setAside(&aside, &result.ioError)) {
      result.message =
          QStringLiteral("設定を保存できませんでした: 読めない設定ファイル %1 の名前を変えられません（%2）。")
              .arg(path_, result.ioError);
      return result;
    }
  }

  result.password = storePassword(settings);
  record.PasswordCode = settings.PasswordCode;
  const QByteArray bytes = serializeSettingsFile(record).bytes;
  result.ioError = saveWholeFile(path_, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!result.ioError.isEmpty()) {
    result.message =
        QStringLiteral("設定ファイル %1 に書き込めませんでした（%2）。").arg(path_, result.ioError);
    return result;
  }
  result.ok = true;
  if (result.password == SettingsSaveResult::PasswordStorage::NotStored) result.message = notStoredMessage();
  return result;
}

bool SettingsStore::setAside(QString* asidePath, QString* error) {
  const QString stem = path_ + QStringLiteral(".bad-") + now_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1;; ++n) {
    const QString candidate = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
    const QFileInfo taken(candidate);
    if (taken.exists() || taken.isSymLink()) continue;
    QFile file(path_);
    if (!file.rename(candidate)) {
      *error = file.errorString();
      return false;
    }
    *asidePath = candidate;
    return true;
  }
}

SettingsSaveResult::PasswordStorage SettingsStore::storePassword(Settings& settings) {
  using Storage = SettingsSaveResult::PasswordStorage;
  settings.PasswordCode.clear();
  if (settings.Password.isEmpty()) {
    if (secrets_.available()) secrets_.remove(secretKey_);
    return Storage::NoPassword;
  }
  if (secrets_.available() && secrets_.write(secretKey_, settings.Password)) return Storage::SecretStore;
  if (std::optional<QString> code = encodePasswordCode(settings.Password)) {
    settings.PasswordCode = *std::move(code);
    return Storage::FileCode;
  }
  return Storage::NotStored;
}
