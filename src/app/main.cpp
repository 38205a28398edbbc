#include "app/demo_home.h"
#include "app/options.h"
#include "connection/ssh_asking.h"
#include "core/clock.h"
#include "netmodem/net_line.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/item_view_focus.h"
#include "platform/keychain_secret_store.h"
#include "platform/option_groups.h"
#include "platform/program_home.h"
#include "platform/qt_dialogs.h"
#include "shell/mainx.h"
#include "shell/settings_store.h"
#include "sim/sim_line.h"
#include "terminal/serial_line.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>

namespace {

LineFactory lineFactory(const PortMap& ports, Clock& clock, const ProgramHome& home, SshQuestions& ssh) {
  return [ports, &clock, &ssh, phoneBook = home.phoneBookFile()](int port) -> std::unique_ptr<Line> {
    const QString device = ports.device(port);
    if (device == PortMap::kSimulator) return std::make_unique<SimLine>();
    if (device == PortMap::kNetwork) return std::make_unique<NetLine>(clock, phoneBook, &ssh);
    return std::make_unique<SerialLine>(device);
  };
}

}  // namespace

int main(int argc, char** argv) {
  {
    // The help and the version are asked for where there may be no display,
    // and the window system would refuse to start there.
    const QCoreApplication core(argc, argv);
    if (answerInformationOptions(QCoreApplication::arguments())) return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorrin"));
  QApplication::setApplicationVersion(QStringLiteral(QUORRIN_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/icons/quorrin.svg")));
  const Options options = parseOptions(QApplication::arguments());

  QString homeDir =
      options.home.isEmpty()
          ? defaultProgramDir(QApplication::applicationDirPath(), QStringLiteral(QUORRIN_INSTALL_BINDIR),
                              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
          : options.home;
  if (options.demo && options.home.isEmpty()) {
    homeDir = prepareDemoHome();
    if (homeDir.isEmpty()) {
      std::fputs("quorrin: the demo's directory could not be made\n", stderr);
      return 1;
    }
  }
  if (!QDir().mkpath(homeDir)) {
    std::fprintf(stderr, "quorrin: the program's directory %s could not be made\n",
                 homeDir.toUtf8().constData());
    return 1;
  }
  installFontSubstitutions();
  tellCurrentItems();
  nameOptionGroupsOnce();
  // The interface is Japanese whatever the desktop's language: Qt's own
  // dialogs (the file dialogs above all) speak it too.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  QtDialogs dialogs;
  SystemClock clock;
  SystemDesktop desktop;
  const ProgramHome home(homeDir);
  KeychainSecretStore secrets(SettingsStore::defaultSecretKey(home.settingsFile()));
  SshAsking sshAsking(dialogs, secrets);
  Mainx window(MainxServices{.home = home,
                             .dialogs = dialogs,
                             .clock = clock,
                             .desktop = desktop,
                             .secrets = secrets,
                             .lines = lineFactory(options.ports, clock, home, sshAsking)});
  window.showOnScreen();
  return QApplication::exec();
}
