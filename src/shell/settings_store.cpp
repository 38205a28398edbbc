/*
 * Loads the settings record from one file and writes it back, deciding on each save whether the
 * password goes to the secret store or into the file as a code. Loading and saving both judge the
 * file through inspect(), which separates items that could be read from a reason the file can't
 * stay as it is. Such a file is renamed by setAside() before a new one is written. Saving runs in
 * a fixed order: trial serialization, set-aside, password, then the file itself, so a refused
 * field stops it before anything has changed.
 */
#include "shell/settings_store.h"

#include "core/password_code.h"
#include "core/regular_file.h"
#include "core/settings_log.h"
#include "core/whole_file.h"
#include "platform/secret_store.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Far beyond any file the program writes; a file is read no further.
constexpr qint64 kReadLimit = 1024 * 1024;
// What may follow the last item (blank lines, an editor's leftovers) before
// the file counts as malformed: saving it would drop that text unseen.
constexpr qsizetype kTrailingMargin = 1024;

// `parsed` and `problem` together give three cases: items and no problem, load as is; items and a
// problem, too much follows the last item; no items and a problem, unreadable. `error` is filled
// only when the parser rejected the content, not when opening or reading failed.
struct Inspected {
  std::optional<ParsedSettings> parsed;  // the items, when they could be read
  QString problem;                       // empty when the file can be loaded as it stands
  std::optional<SettingsFileError> error;
};

Inspected inspect(const QString& path) {
  Inspected result;
  QFile file;
  if (const QString why = openRegularFile(file, path); !why.isEmpty()) {
    result.problem = why;
    return result;
  }
  // One byte past the limit tells a file of exactly 1048576 bytes, which passes, from a longer
  // one, which yields 1048577 and is reported below.
  const QByteArray bytes = file.read(kReadLimit + 1);
  if (file.error() != QFileDevice::NoError) {
    result.problem = file.errorString();
    return result;
  }
  ParsedSettings parsed = parseSettingsFile(bytes);
  if (!parsed.ok()) {
    result.error = parsed.error;
    result.problem = parsed.error->describe();
    return result;
  }
  // 1024 trailing bytes still pass; 1025 set a problem. The items are returned either way, so the
  // caller can use them and still move the file aside.
  if (bytes.size() > kReadLimit || parsed.trailingBytes > kTrailingMargin) {
    result.problem =
        bytes.size() > kReadLimit
            ? QStringLiteral("最後の項目の後に %1 バイトを超える余分なデータがあります").arg(kReadLimit)
            : QStringLiteral("最後の項目の後に %1 バイトの余分なデータがあります").arg(parsed.trailingBytes);
  }
  result.parsed = std::move(parsed);
  return result;
}

QString notStoredMessage() {
  return QStringLiteral(
      "パスワードに保存できない文字（小文字の d から z、かな、全角文字など）が含まれているため、"
      "パスワードは保存しませんでした。\n"
      "このまま接続できますが、次に起動したときはもう一度入力してください。");
}

}  // namespace

// The default key is computed from the member `path_`, because the parameter has already been
// moved from. This relies on `path_` being declared before `secretKey_`.
SettingsStore::SettingsStore(QString path, SecretStore& secrets, QString secretKey,
                             std::function<QDateTime()> now)
    : path_(std::move(path)),
      secrets_(secrets),
      secretKey_(secretKey.isEmpty() ? defaultSecretKey(path_) : std::move(secretKey)),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {}

// For "/home/u/app/quorrin.ini" the key is "password:/home/u/app". The file name plays no part, so
// two settings files in one folder share a key.
QString SettingsStore::defaultSecretKey(const QString& path) {
  return QStringLiteral("password:%1").arg(QFileInfo(path).absolutePath());
}

SettingsLoadResult SettingsStore::load(Settings& settings) {
  SettingsLoadResult result;
  QFile file(path_);
  if (!file.exists()) {
    settings = Settings::defaults();
    result.outcome = SettingsLoadResult::Outcome::Missing;
    qCDebug(lcSettings) << "no settings file at" << path_ << "- starting from the defaults";
    return result;
  }

  Inspected inspected = inspect(path_);
  if (inspected.parsed) {
    settings = std::move(inspected.parsed->settings);
    // A code in the file wins over the secret store, which is asked only when the code is empty.
    if (!settings.PasswordCode.isEmpty()) {
      settings.Password = decodePasswordCode(settings.PasswordCode);
    } else if (secrets_.available()) {
      settings.Password = secrets_.read(secretKey_).value_or(QString());
    }
    if (inspected.problem.isEmpty()) {
      qCDebug(lcSettings) << "read" << path_;
      return result;
    }
    result.outcome = SettingsLoadResult::Outcome::Surplus;
    result.message =
        QStringLiteral("設定ファイル %1 に読めないところがありました（%2）。\n読めた設定で始めます。\n")
            .arg(path_, inspected.problem);
  } else {
    settings = Settings::defaults();
    result.outcome = SettingsLoadResult::Outcome::Replaced;
    result.error = inspected.error;
    result.message = QStringLiteral("設定ファイル %1 を読めませんでした（%2）。\n標準の設定で始めます。\n")
                         .arg(path_, inspected.problem);
  }
  QString asideError;
  // Once the file is renamed, the next save finds nothing at `path_` and writes a fresh one. If
  // the rename fails, save() tries it again and gives up if it fails there too.
  if (setAside(&result.setAsidePath, &asideError)) {
    result.message += QStringLiteral("読めなかったファイルは %1 として残しました。").arg(result.setAsidePath);
  } else {
    result.message +=
        QStringLiteral("読めなかったファイルの名前を変えられなかったため（%1）、設定は保存できません。")
            .arg(asideError);
  }
  qCDebug(lcSettings).noquote() << result.message;
  return result;
}

SettingsSaveResult SettingsStore::save(Settings& settings) {
  SettingsSaveResult result;
  // The file being replaced is the memory of how each field was written: what
  // the user did not change goes back in the very bytes it had there.
  const bool exists = QFileInfo::exists(path_);
  const Inspected onDisk = exists ? inspect(path_) : Inspected{};
  // Points into `onDisk`, which must therefore outlive both serializations below.
  const SettingsFileBytes* kept = onDisk.parsed ? &onDisk.parsed->bytes : nullptr;
  Settings record = settings;
  record.PasswordCode.clear();
  // A trial run with an empty code: a refused field is found before the file is renamed or the
  // secret store touched.
  if (SerializedSettings check = serializeSettingsFile(record, kept); !check.ok()) {
    result.refusal = check.refusal;
    result.message = QStringLiteral("設定を保存できませんでした: %1。").arg(check.refusal->describe());
    qCDebug(lcSettings).noquote() << result.message;
    return result;
  }

  // A file the program cannot read may still be the user's only copy; it goes aside, never under.
  if (exists && !onDisk.problem.isEmpty()) {
    QString aside;
    if (!setAside(&aside, &result.ioError)) {
      result.message =
          QStringLiteral("設定を保存できませんでした: 読めない設定ファイル %1 の名前を変えられません（%2）。")
              .arg(path_, result.ioError);
      qCDebug(lcSettings).noquote() << result.message;
      return result;
    }
  }

  // Must come before the final serialization, as it decides which code, if any, the file carries.
  result.password = storePassword(settings);
  record.PasswordCode = settings.PasswordCode;
  const QByteArray bytes = serializeSettingsFile(record, kept).bytes;
  result.ioError = saveWholeFile(path_, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!result.ioError.isEmpty()) {
    result.message =
        QStringLiteral("設定ファイル %1 に書き込めませんでした（%2）。").arg(path_, result.ioError);
    qCDebug(lcSettings).noquote() << result.message;
    return result;
  }
  result.ok = true;
  // Where the password went, never what it is.
  static constexpr const char* kKept[] = {"no password", "in the secret store", "as the file's code",
                                          "not kept"};
  // The array is indexed by the enum's value, so its texts must keep the order of PasswordStorage.
  qCDebug(lcSettings) << "wrote" << path_ << "- password:" << kKept[static_cast<int>(result.password)];
  if (result.password == SettingsSaveResult::PasswordStorage::NotStored) result.message = notStoredMessage();
  return result;
}

bool SettingsStore::setAside(QString* asidePath, QString* error) {
  const QString stem = path_ + QStringLiteral(".bad-") + now_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1;; ++n) {
    const QString candidate = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
    const QFileInfo taken(candidate);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to count
    // that name as taken.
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
  // Cleared first, so that a code from an earlier load or save can't remain once the password is
  // in the secret store.
  settings.PasswordCode.clear();
  if (settings.Password.isEmpty()) {
    // Without the removal, the next load would find an empty code and bring the old password back
    // from the store.
    if (secrets_.available()) secrets_.remove(secretKey_);
    return Storage::NoPassword;
  }
  if (secrets_.available() && secrets_.write(secretKey_, settings.Password)) return Storage::SecretStore;
  // Reached also when the store is available but its write failed.
  if (std::optional<QString> code = encodePasswordCode(settings.Password)) {
    settings.PasswordCode = *std::move(code);
    return Storage::FileCode;
  }
  return Storage::NotStored;
}
