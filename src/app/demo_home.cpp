#include "app/demo_home.h"

#include "platform/null_secret_store.h"
#include "platform/program_home.h"
#include "shell/settings.h"
#include "shell/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The demo account: numbers whose last digit picks the access network of the
// simulated host, and a user of the simulated service.
Settings demoSettings() {
  Settings s = Settings::defaults();
  s.PhoneRoad2 = QStringLiteral("0120-000-002");
  s.PhoneRoad3 = QStringLiteral("0120-000-003");
  s.PhoneRoad4 = QStringLiteral("0120-000-004");
  s.PhoneRoad5 = QStringLiteral("0120-000-005");
  s.PhoneRoad7 = QStringLiteral("0120-000-007");
  s.AccessPoint = QStringLiteral("FENICS-LOAD3");
  s.UserId = QStringLiteral("DEMO0001");
  s.Password = QStringLiteral("DEMO");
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
