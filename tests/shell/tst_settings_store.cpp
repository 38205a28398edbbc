/*
 * Runs SettingsStore against real files in a temporary folder and checks the outcome, the message
 * and the exact bytes on disk. Most tests put a file at path(), load or save through a store, then
 * read the file back with plain helpers, so the store is not judged by its own reading alone. A
 * MemorySecretStore stands beside the store and decides whether a password goes there or into the
 * file as a code. Where the name of a file set aside matters, fixedNow is passed as the clock so
 * that the name can be foretold.
 */
#include "common/file_bytes.h"
#include "common/file_size_limit.h"
#include "common/memory_secret_store.h"
#include "common/named_pipe.h"
#include "common/settings_samples.h"
#include "common/test_registry.h"
#include "shell/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

// QTest carries data columns as QVariant, so the enum must be a known metatype before
// passwordStorage_data can add a column of it. The macro has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(SettingsSaveResult::PasswordStorage)

namespace {

// tests/data/settings/handmade.ini, written by hand in code page 932 with CR LF:
// half-width katakana, texts with commas, a backslash, trail bytes 0x5C (表, 能),
// ①～－, Japanese list items, PasswordCode "6566674950" (ABC12).
QString handmadeFixture() { return QStringLiteral(QUORRIN_TEST_DATA "/settings/handmade.ini"); }

// Replaces whatever is at the path with exactly these bytes; no text mode, so CR LF stays as
// given. The file is closed when the helper returns, so a store may read it straight afterwards. A
// failed check returns from this helper only: the calling test is marked as failed but runs on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Gives the permission bits alone: a regular file's st_mode of 0100600 comes back as 0600, because
// the mask drops the file type. If stat fails the answer is -1, which no mode can equal.
int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

// The clock for stores whose set-aside name is compared in full: 2024-01-02 03:04:05 becomes the
// suffix ".bad-20240102-030405".
QDateTime fixedNow() { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); }

}  // namespace

// QTest calls the private slots by name through the meta-object: a slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row. Renaming one of a pair
// without the other cuts the link. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestSettingsStore : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void missingFileGivesDefaults();
  void handmadeFileLoadsAndSavesToTheSameBytes();
  void saveKeepsTheBytesOfWhatDidNotChange();
  void savedFileIsForItsOwnerOnly();
  void malformedFile_data();
  void malformedFile();
  void textAfterTheLastItem_data();
  void textAfterTheLastItem();
  void notARegularFile_data();
  void notARegularFile();
  void setAsideNeverOverwrites();
  void saveSetsAsideAFileItCannotRead();
  void refusedFieldLeavesFileAndSecretUntouched();
  void fullDiskLeavesFileAsItWas();
  void passwordStorage_data();
  void passwordStorage();
  void onlyExactYesWordsSwitchOn_data();
  void onlyExactYesWordsSwitchOn();

 private:
  // Only builds the name; nothing exists there until a test or a save creates it.
  QString path() const { return QDir(dir_->path()).filePath(QStringLiteral("quorrin.ini")); }

  // Null until init() has run, so path() must not be called before that.
  std::unique_ptr<QTemporaryDir> dir_;
};

// QTest runs this before each test function and again before each data row, so no row sees files
// left by another. Assigning the new folder destroys the previous QTemporaryDir, which removes its
// contents.
void TestSettingsStore::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

// A missing file is an ordinary first start: defaults, no message, and no file created by the
// load. The record starts as a sample, so equality with the defaults shows that load really
// overwrote it.
void TestSettingsStore::missingFileGivesDefaults() {
  MemorySecretStore secrets;
  Settings settings = sampleSettings(2);
  const SettingsLoadResult result = SettingsStore(path(), secrets).load(settings);
  QCOMPARE(result.outcome, SettingsLoadResult::Outcome::Missing);
  QVERIFY(result.message.isEmpty());
  QCOMPARE(settings, Settings::defaults());
  QVERIFY(!QFile::exists(path()));
}

void TestSettingsStore::handmadeFileLoadsAndSavesToTheSameBytes() {
  const QByteArray original = fileBytes(handmadeFixture());
  QVERIFY(!original.isEmpty());
  writeAll(path(), original);
  // With a usable secret store the password would move there and PasswordCode would be saved
  // empty, as the rows of passwordStorage show, and the bytes could not match at the end. Without
  // one, the code stays in the file.
  MemorySecretStore noStore(false);
  SettingsStore store(path(), noStore);

  Settings settings;
  const SettingsLoadResult loaded = store.load(settings);
  QCOMPARE(loaded.outcome, SettingsLoadResult::Outcome::Loaded);
  QCOMPARE(settings.Reserved1, QStringLiteral("ﾃｽﾄ版 1.0"));
  QCOMPARE(settings.DialType, QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ"));
  // The comma is inside the quoted text and must not split the item.
  QCOMPARE(settings.PhoneRoad3, QStringLiteral("0,06-6345-1234"));
  // The text holds one backslash; the second is C++ escaping.
  QCOMPARE(settings.ModemInit, QStringLiteral("&K3\\N3"));
  QCOMPARE(settings.PortSettings, QStringLiteral("2400,n,8,1"));
  QCOMPARE(settings.Password, QStringLiteral("ABC12"));
  // U+FF5E and U+FF0D are what Windows code page 932 gives for these two signs. They are written
  // as escapes because U+301C and U+2212 look much the same and would fail the comparison.
  QCOMPARE(settings.GoList.used(), (QStringList{QStringLiteral("FGALTR ( フォーラム案内 )"),
                                                QStringLiteral("FJAPAN ( 日本語、雑談, ｶﾅ )"),
                                                QStringLiteral("FBBS ( ①\uFF5E② \uFF0D 表示能力 )")}));
  QCOMPARE(settings.CmdList.used(), QStringList());
  QCOMPARE(settings.ScreenBack, qint16(1));
  QCOMPARE(settings.ScreenFont, QStringLiteral("ＭＳ 明朝"));
  QCOMPARE(settings.CommPort, qint16(2));
  QCOMPARE(settings.AddrList.used(), QStringList{QStringLiteral("山田 太郎 ( ｿﾌﾄ課 )")});
  QVERIFY(settings.autoGo());
  QVERIFY(!settings.autoDial());

  const SettingsSaveResult saved = store.save(settings);
  QVERIFY(saved.ok);
  QCOMPARE(saved.password, SettingsSaveResult::PasswordStorage::FileCode);
  QVERIFY(saved.message.isEmpty());
  QCOMPARE(fileBytes(path()), original);
}

// A reserved field holding duplicated codes (NEC row 13, NEC-selected IBM
// extensions, IBM extensions) comes through a save of another field unchanged.
void TestSettingsStore::saveKeepsTheBytesOfWhatDidNotChange() {
  // Decoding and encoding again would alter these bytes: 87 90 and 81 E0 are both ≒ and encode to
  // 81 E0, while ED 40 and FA 5C are the same kanji and encode to FA 5C. The first line therefore
  // survives only if a save keeps the bytes of an unchanged item.
  const QByteArray reserved = QByteArrayLiteral("\"\x87\x90\xED\x40\xFA\x5C\"");
  QList<QByteArray> lines = fileLines(fileBytes(handmadeFixture()));
  lines[0] = reserved;
  writeAll(path(), crlfJoined(lines));
  MemorySecretStore noStore(false);
  SettingsStore store(path(), noStore);
  Settings settings;
  QCOMPARE(store.load(settings).outcome, SettingsLoadResult::Outcome::Loaded);

  settings.AccessPoint = QStringLiteral("FENICS-LOAD5");
  QVERIFY(store.save(settings).ok);
  // AccessPoint is the eleventh line, index 10. Comparing the whole file shows that this line
  // alone changed.
  lines[10] = "\"FENICS-LOAD5\"";
  QCOMPARE(fileBytes(path()), crlfJoined(lines));
  // And again, from the file the first save wrote.
  settings.AccessPoint = QStringLiteral("FENICS-LOAD2");
  QVERIFY(store.save(settings).ok);
  QCOMPARE(fileLines(fileBytes(path())).constFirst(), reserved);
}

// Covers both a file newly made by save and one that already exists with wider permissions.
void TestSettingsStore::savedFileIsForItsOwnerOnly() {
  MemorySecretStore secrets;
  Settings settings = sampleSettings(1);
  QVERIFY(SettingsStore(path(), secrets).save(settings).ok);
  QCOMPARE(modeOf(path()), 0600);

  // Opens the file to 0646, so the second save has to narrow it again rather than carry the old
  // mode over.
  QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther | QFile::WriteOther));
  QVERIFY(SettingsStore(path(), secrets).save(settings).ok);
  QCOMPARE(modeOf(path()), 0600);
}

void TestSettingsStore::malformedFile_data() {
  const QList<QByteArray> lines = fileLines(fileBytes(handmadeFixture()));
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("line");
  QList<QByteArray> changed = lines;
  changed[13] = "\"three\"";
  QTest::newRow("count not a number") << crlfJoined(changed) << 14;
  QTest::newRow("file ends early") << crlfJoined(lines.mid(0, 20)) << 21;
  changed = lines;
  changed[14].insert(3, '\xA0');
  QTest::newRow("bytes that are not code page 932") << crlfJoined(changed) << 15;
}

// A file that cannot be parsed costs the user no data: load gives defaults, moves the file aside
// with its bytes intact and names the file, the line and the new place in the message. This store
// uses the real clock, so only the start of the set-aside name is compared.
void TestSettingsStore::malformedFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, line);
  writeAll(path(), bytes);
  MemorySecretStore secrets;
  SettingsStore store(path(), secrets);

  Settings settings = sampleSettings(1);
  const SettingsLoadResult result = store.load(settings);
  QCOMPARE(result.outcome, SettingsLoadResult::Outcome::Replaced);
  QCOMPARE(settings, Settings::defaults());
  QVERIFY(result.error);
  QCOMPARE(result.error->line, line);
  QVERIFY2(result.message.contains(path()), qPrintable(result.message));
  QVERIFY2(result.message.contains(QStringLiteral("%1 行目").arg(line)), qPrintable(result.message));
  QVERIFY(result.setAsidePath.startsWith(path() + QStringLiteral(".bad-")));
  QVERIFY(result.message.contains(result.setAsidePath));
  QVERIFY(!QFile::exists(path()));
  QCOMPARE(fileBytes(result.setAsidePath), bytes);

  // The path is free now, so a save writes a fresh file there and must leave the one set aside
  // alone.
  QVERIFY(store.save(settings).ok);
  QCOMPARE(fileBytes(path()), serializeSettingsFile(Settings::defaults()).bytes);
  QCOMPARE(fileBytes(result.setAsidePath), bytes);
}

void TestSettingsStore::textAfterTheLastItem_data() {
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<qint64>("sparseSize");  // the file made this long with zeros
  QTest::addColumn<bool>("setAside");
  QTest::newRow("a few blank lines") << QByteArray("\r\n\r\n  \r\n") << qint64(0) << false;
  QTest::newRow("two kilobytes of text") << QByteArray(2048, 'x') << qint64(0) << true;
  // The length is 104857600 bytes, reached by resizing in the test, so no such array is built in
  // memory.
  QTest::newRow("a hundred megabytes") << QByteArray() << qint64(100) * 1024 * 1024 << true;
}

// Text after the last item does not spoil the items before it, so all rows expect the settings of
// the untouched fixture. Blank lines are passed over and the file stays; more than that gives
// Surplus, and the file is moved aside although its settings were taken.
void TestSettingsStore::textAfterTheLastItem() {
  QFETCH(QByteArray, after);
  QFETCH(qint64, sparseSize);
  QFETCH(bool, setAside);
  const QByteArray original = fileBytes(handmadeFixture()) + after;
  writeAll(path(), original);
  if (sparseSize > 0) QVERIFY(QFile::resize(path(), sparseSize));
  MemorySecretStore secrets;
  Settings expected;
  // Loads the fixture in place; a good file is not moved by a load, so the test data stays where
  // it is.
  QCOMPARE(SettingsStore(QString(handmadeFixture()), secrets).load(expected).outcome,
           SettingsLoadResult::Outcome::Loaded);

  Settings settings;
  const SettingsLoadResult loaded = SettingsStore(path(), secrets, {}, fixedNow).load(settings);
  QCOMPARE(settings, expected);
  if (!setAside) {
    QCOMPARE(loaded.outcome, SettingsLoadResult::Outcome::Loaded);
    QVERIFY(loaded.message.isEmpty());
    return;
  }
  QCOMPARE(loaded.outcome, SettingsLoadResult::Outcome::Surplus);
  QVERIFY2(loaded.message.contains(path()), qPrintable(loaded.message));
  QVERIFY(!QFile::exists(path()));
  QCOMPARE(loaded.setAsidePath, path() + QStringLiteral(".bad-20240102-030405"));
  // Only the size is compared, which spares reading the hundred megabytes back.
  QCOMPARE(QFileInfo(loaded.setAsidePath).size(), sparseSize > 0 ? sparseSize : original.size());
}

// Neither a named pipe nor a device is opened: the pipe would hold the start
// until a writer came, the device may never end or wait for its line.
void TestSettingsStore::notARegularFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("named");  // what the message calls it
  QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("名前付きパイプ");
  QTest::newRow("link to /dev/zero") << QStringLiteral("device") << QStringLiteral("装置");
  QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("ソケット");
  QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("フォルダ");
}

// Puts something other than a regular file at path() and expects load to treat it like a malformed
// file: defaults, the thing moved aside, and a message that says what kind it was. A later save
// must then find the path free.
void TestSettingsStore::notARegularFile() {
  QFETCH(QString, kind);
  QFETCH(QString, named);
  // Filled in the pipe row only, and kept to the end of the test so that it can be asked whether
  // anyone opened the pipe.
  std::optional<NamedPipe> pipe;
  int socketFd = -1;
  if (kind == QStringLiteral("fifo")) {
    QVERIFY(pipe.emplace(path()).made());
  } else if (kind == QStringLiteral("device")) {
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path()));
  } else if (kind == QStringLiteral("socket")) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path());
    // sun_path is a small fixed array, so a long temporary folder name stops the test here. The
    // strict comparison leaves room for the ending zero, which memcpy does not copy but the zeroed
    // address already holds.
    QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), name.size());
    socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socketFd >= 0);
    // It is bind that creates the socket's entry in the folder.
    QCOMPARE(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  } else {
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("quorrin.ini")));
  }
  MemorySecretStore secrets;
  SettingsStore store(path(), secrets, QString(), fixedNow);

  Settings settings = sampleSettings(1);
  const SettingsLoadResult result = store.load(settings);
  // Closed before the checks because a failing one returns at once and would leak the descriptor.
  // Closing does not remove the socket's entry from the folder.
  if (socketFd >= 0) ::close(socketFd);
  QCOMPARE(result.outcome, SettingsLoadResult::Outcome::Replaced);
  QCOMPARE(settings, Settings::defaults());
  QVERIFY2(result.message.contains(path()) && result.message.contains(named), qPrintable(result.message));
  QCOMPARE(result.setAsidePath, path() + QStringLiteral(".bad-20240102-030405"));
  QVERIFY(result.message.contains(result.setAsidePath));
  QVERIFY(!QFileInfo::exists(path()));
  if (pipe) QVERIFY2(!pipe->opened(), "the settings file was opened although it is a named pipe");
  QVERIFY(store.save(settings).ok);
  QCOMPARE(fileBytes(path()), serializeSettingsFile(Settings::defaults()).bytes);
}

// The fixed clock gives each file the same time stamp, as two bad files within one second would
// have. With the plain name taken, the first goes to "-2" and the second to "-3", and all three
// keep their own bytes.
void TestSettingsStore::setAsideNeverOverwrites() {
  const QString taken = path() + QStringLiteral(".bad-20240102-030405");
  writeAll(taken, "older");
  MemorySecretStore secrets;
  SettingsStore store(path(), secrets, QString(), fixedNow);
  Settings settings;

  writeAll(path(), "first");
  QCOMPARE(store.load(settings).setAsidePath, taken + QStringLiteral("-2"));
  writeAll(path(), "second");
  QCOMPARE(store.load(settings).setAsidePath, taken + QStringLiteral("-3"));
  QCOMPARE(fileBytes(taken), QByteArray("older"));
  QCOMPARE(fileBytes(taken + QStringLiteral("-2")), QByteArray("first"));
  QCOMPARE(fileBytes(taken + QStringLiteral("-3")), QByteArray("second"));
}

void TestSettingsStore::saveSetsAsideAFileItCannotRead() {
  // The file went bad after it was loaded (edited by hand while the program ran).
  MemorySecretStore secrets;
  // No load comes first: save itself has to look at what is on disk. A single line is too short to
  // be a settings file, so it is set aside before the new one is written.
  SettingsStore store(path(), secrets, QString(), fixedNow);
  writeAll(path(), "\"hand-edited\"\r\n");
  Settings settings = sampleSettings(1);
  QVERIFY(store.save(settings).ok);
  QCOMPARE(fileBytes(path() + QStringLiteral(".bad-20240102-030405")), QByteArray("\"hand-edited\"\r\n"));
  QVERIFY(parseSettingsFile(fileBytes(path())).ok());
}

// A save is all or nothing: when one field cannot be written, neither the file nor the secret
// store may change.
void TestSettingsStore::refusedFieldLeavesFileAndSecretUntouched() {
  MemorySecretStore secrets;
  SettingsStore store(path(), secrets);
  Settings settings = sampleSettings(2);
  settings.Password = QStringLiteral("old-pass");
  QVERIFY(store.save(settings).ok);
  const QByteArray before = fileBytes(path());

  // The password changes in the same save as the refused list, so a store that wrote the secret
  // before checking the fields would be caught below.
  settings.Password = QStringLiteral("new-pass");
  // The double quote inside the second entry is what gets refused, since quotes enclose each item
  // in the file. The refusal counts entries from 1, hence item 2.
  settings.GoList.assign({QStringLiteral("FGALTR"), QStringLiteral("FJAPAN \"雑談\"")});
  const SettingsSaveResult result = store.save(settings);
  QVERIFY(!result.ok);
  QVERIFY(result.refusal);
  QCOMPARE(result.refusal->field, QStringLiteral("GoList"));
  QCOMPARE(result.refusal->item, 2);
  QVERIFY(!result.message.isEmpty());
  QCOMPARE(fileBytes(path()), before);
  QCOMPARE(secrets.read(SettingsStore::defaultSecretKey(path())), QStringLiteral("old-pass"));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("quorrin.ini")});
}

// When writing fails partway, the old file must remain whole, with no second file listed beside
// it, and the message must carry the system's error text.
void TestSettingsStore::fullDiskLeavesFileAsItWas() {
  const QByteArray original = fileBytes(handmadeFixture());
  writeAll(path(), original);
  MemorySecretStore secrets;
  Settings settings = sampleSettings(50);
  SettingsSaveResult saved;
  {
    // The limit is confined to this block so that it covers the save and nothing after it; the
    // result is declared outside to outlive it.
    const FileSizeLimit full(64);
    saved = SettingsStore(path(), secrets).save(settings);
  }
  QVERIFY(!saved.ok);
  QVERIFY(!saved.ioError.isEmpty());
  QVERIFY2(saved.message.contains(path()) && saved.message.contains(saved.ioError),
           qPrintable(saved.message));
  QCOMPARE(fileBytes(path()), original);
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("quorrin.ini")});
}

void TestSettingsStore::passwordStorage_data() {
  QTest::addColumn<bool>("storeAvailable");
  QTest::addColumn<bool>("storeWritesFail");
  QTest::addColumn<QString>("password");
  QTest::addColumn<SettingsSaveResult::PasswordStorage>("storage");
  QTest::addColumn<QString>("code");      // PasswordCode as saved in the file and the record
  QTest::addColumn<QString>("inStore");   // null: no secret under the key
  QTest::addColumn<QString>("readBack");  // Password after loading the file again
  using P = SettingsSaveResult::PasswordStorage;
  const QString old = QStringLiteral("old");
  // The code column is empty here: once the secret store has the password, the file holds none of
  // it.
  QTest::newRow("store keeps it") << true << false << QStringLiteral("abc") << P::SecretStore << QString()
                                  << QStringLiteral("abc") << QStringLiteral("abc");
  QTest::newRow("store keeps what the code cannot")
      << true << false << QStringLiteral("pass-d") << P::SecretStore << QString() << QStringLiteral("pass-d")
      << QStringLiteral("pass-d");
  // The code is the decimal character codes run together: a is 97, b is 98 and c is 99, which
  // gives 979899.
  QTest::newRow("no store: the code") << false << false << QStringLiteral("abc") << P::FileCode
                                      << QStringLiteral("979899") << QString() << QStringLiteral("abc");
  // From d (100) upwards a character code needs three digits, and such a password gets no code.
  // With no store either, it is kept nowhere and reads back as null.
  QTest::newRow("no store, no code for d")
      << false << false << QStringLiteral("pass-d") << P::NotStored << QString() << QString() << QString();
  // The old secret stays behind; the file's code wins over it at the next load.
  QTest::newRow("store refuses: the code") << true << true << QStringLiteral("abc") << P::FileCode
                                           << QStringLiteral("979899") << old << QStringLiteral("abc");
  // The earlier secret must be removed, not overwritten with an empty one, or it would come back
  // at the next load.
  QTest::newRow("empty password removes the secret")
      << true << false << QString() << P::NoPassword << QString() << QString() << QString();
}

// Each row starts with "old" under the key, saves a new password, and then looks at the four
// places it may show: the result, the record, the file and the secret store.
void TestSettingsStore::passwordStorage() {
  QFETCH(bool, storeAvailable);
  QFETCH(bool, storeWritesFail);
  QFETCH(QString, password);
  QFETCH(SettingsSaveResult::PasswordStorage, storage);
  QFETCH(QString, code);
  QFETCH(QString, inStore);
  QFETCH(QString, readBack);
  const QString key = SettingsStore::defaultSecretKey(path());
  MemorySecretStore secrets;
  // Must come before the two switches below, while the store still accepts writes.
  QVERIFY(secrets.write(key, QStringLiteral("old")));
  secrets.setAvailable(storeAvailable);
  secrets.setWritesFail(storeWritesFail);
  SettingsStore store(path(), secrets);

  Settings settings = sampleSettings(1);
  settings.Password = password;
  const SettingsSaveResult result = store.save(settings);
  QVERIFY(result.ok);
  QCOMPARE(result.password, storage);
  // A message is expected exactly when the password was not kept; falling back to the code in the
  // file passes without one.
  QCOMPARE(result.message.isEmpty(), storage != SettingsSaveResult::PasswordStorage::NotStored);
  // Save writes the code back into the record it was given, but leaves the password there as
  // typed, even when it could not be kept.
  QCOMPARE(settings.PasswordCode, code);
  QCOMPARE(settings.Password, password);
  QCOMPARE(fileLines(fileBytes(path())).at(12), QByteArray('"' + code.toLatin1() + '"'));
  if (storeAvailable) {
    // A missing key also yields a null string from value(), so contains() is what tells a removed
    // secret from an empty one.
    QCOMPARE(secrets.secrets().contains(key), !inStore.isNull());
    QCOMPARE(secrets.secrets().value(key), inStore);
  }

  // Reads with the same store in the same state, so the row where writes fail still has "old" in
  // the store and shows that the file's code is preferred.
  Settings reloaded;
  QCOMPARE(store.load(reloaded).outcome, SettingsLoadResult::Outcome::Loaded);
  QCOMPARE(reloaded.Password, readBack);
}

// Each flag has its own word with its own first letter. Only that exact word counts as yes; case
// and blanks matter.
void TestSettingsStore::onlyExactYesWordsSwitchOn_data() {
  QTest::addColumn<QStringList>("words");  // AutoDial, AutoGo, AutoMail, LogSave
  QTest::addColumn<bool>("on");
  QTest::newRow("exact") << QStringList{QStringLiteral("D_Yes"), QStringLiteral("G_Yes"),
                                        QStringLiteral("M_Yes"), QStringLiteral("L_Yes")}
                         << true;
  QTest::newRow("lower case") << QStringList{QStringLiteral("d_yes"), QStringLiteral("g_yes"),
                                             QStringLiteral("m_yes"), QStringLiteral("l_yes")}
                              << false;
  QTest::newRow("upper case") << QStringList{QStringLiteral("D_YES"), QStringLiteral("G_YES"),
                                             QStringLiteral("M_YES"), QStringLiteral("L_YES")}
                              << false;
  QTest::newRow("trailing blank") << QStringList{QStringLiteral("D_Yes "), QStringLiteral("G_Yes "),
                                                 QStringLiteral("M_Yes "), QStringLiteral("L_Yes ")}
                                  << false;
  // The words are shifted by one place, so each is a valid yes for a different flag and must not
  // switch on the one it was given to.
  QTest::newRow("another flag's yes") << QStringList{QStringLiteral("G_Yes"), QStringLiteral("M_Yes"),
                                                     QStringLiteral("L_Yes"), QStringLiteral("D_Yes")}
                                      << false;
  QTest::newRow("empty") << QStringList{QString(), QString(), QString(), QString()} << false;
}

// The words must come back from the file exactly as saved, trailing blank included, whether or not
// they count as yes. Strictness belongs to the flag methods, not to loading or saving.
void TestSettingsStore::onlyExactYesWordsSwitchOn() {
  QFETCH(QStringList, words);
  QFETCH(bool, on);
  MemorySecretStore secrets(false);
  SettingsStore store(path(), secrets);
  Settings settings = Settings::defaults();
  settings.AutoDial = words[0];
  settings.AutoGo = words[1];
  settings.AutoMail = words[2];
  settings.LogSave = words[3];
  QVERIFY(store.save(settings).ok);

  Settings loaded;
  QCOMPARE(store.load(loaded).outcome, SettingsLoadResult::Outcome::Loaded);
  QCOMPARE(QStringList({loaded.AutoDial, loaded.AutoGo, loaded.AutoMail, loaded.LogSave}), words);
  QCOMPARE(loaded.autoDial(), on);
  QCOMPARE(loaded.autoGo(), on);
  QCOMPARE(loaded.autoMail(), on);
  QCOMPARE(loaded.logSaveAsks(), on);
}

QUORRIN_TEST(TestSettingsStore);
#include "tst_settings_store.moc"
