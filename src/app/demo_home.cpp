#include "app/demo_home.h"

#include "core/settings.h"
#include "platform/null_secret_store.h"
#include "platform/program_home.h"
#include "shell/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The demo: the simulated network's numbers, whose last digit picks the
// access network (2, 3, 4, 5 for FENICS-ROAD2..5, 7 for NIFTY-ROAD7), tone
// dialling through FENICS-ROAD3, and the simulated service's account without
// unread mail.
Settings demoSettings() {
  Settings s = Settings::defaults();
  s.DialType = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
  s.PhoneRoad2 = QStringLiteral("03-5471-0002");
  s.PhoneRoad3 = QStringLiteral("03-5471-0003");
  s.PhoneRoad4 = QStringLiteral("03-5471-0004");
  s.PhoneRoad5 = QStringLiteral("03-5471-0005");
  s.PhoneRoad7 = QStringLiteral("03-5471-0007");
  s.AccessPoint = QStringLiteral("FENICS-LOAD3");
  s.UserId = QStringLiteral("ABC01234");
  s.Password = QStringLiteral("PASS");
  s.GoList.assign({QStringLiteral("FGALTR ( フォーラム案内 )"), QStringLiteral("NEWS")});
  return s;
}

}  // namespace

QString prepareDemoHome() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return {};
  const ProgramHome home(QDir(base).filePath(QStringLiteral("quorrin/demo")));
  if (!QDir().mkpath(home.dir())) return {};
  if (!QFileInfo::exists(home.settingsFile())) {
    // The demo password is no secret: it stays in the file, out of the user's keyring.
    NullSecretStore noStore;
    Settings settings = demoSettings();
    if (!SettingsStore(home.settingsFile(), noStore).save(settings).ok) return {};
  }
  return home.dir();
}
