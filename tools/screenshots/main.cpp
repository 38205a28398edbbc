// Takes the manual's pictures from the program's real windows: the main window
// logged in to the simulated host on a fresh demo directory, then each of the
// main dialogs. Usage: quorrin-screenshots [--desktop] OUTPUT_DIR
// With --desktop it takes the whole screen instead, the main window maximised
// on it, the help window over it and the main window made smaller, to check
// how they fit the screen.
#include "app/demo_home.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/null_secret_store.h"
#include "platform/qt_dialogs.h"
#include "shell/mainx.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QString outputDir;
bool allSaved = true;

// Few colours are on screen, so an indexed picture keeps the files small.
void savePicture(const QPixmap& pixmap, const QString& name) {
  const QImage picture = pixmap.toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const QString path = QDir(outputDir).filePath(name + QStringLiteral(".png"));
  const bool saved = picture.save(path, "PNG", 9);
  allSaved = allSaved && saved;
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toUtf8().constData());
}

void save(QWidget& widget, const QString& name) {
  QCoreApplication::processEvents();
  savePicture(widget.grab(), name);
}

void saveScreen(const QString& name) {
  QCoreApplication::processEvents();
  savePicture(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

// A window the main window shows without waiting for it.
void saveShownDialog(Mainx& window, const std::function<void()>& open, const QString& name) {
  open();
  for (QDialog* dialog : window.findChildren<QDialog*>()) {
    if (!dialog->isVisible()) continue;
    QTest::qWait(100);
    save(*dialog, name);
    dialog->reject();
  }
}

// A window the main window runs with exec(): taken from inside its own loop.
void saveExecDialog(const std::function<void()>& open, const QString& name) {
  QTimer::singleShot(200, [name] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      save(*dialog, name);
      qobject_cast<QDialog*>(dialog)->reject();
    }
  });
  open();
}

}  // namespace

int main(int argc, char** argv) {
  // The demo directory is made afresh under a temporary data folder, so the
  // pictures show the demo's settings and nobody's own.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorrin"));
  QStringList arguments = QApplication::arguments();
  const bool desktopPictures = arguments.removeAll(QStringLiteral("--desktop")) > 0;
  if (arguments.size() != 2) {
    std::fputs("usage: quorrin-screenshots [--desktop] OUTPUT_DIR\n", stderr);
    return 2;
  }
  outputDir = arguments.at(1);
  if (!QDir().mkpath(outputDir)) return 1;
  installFontSubstitutions();

  const QString home = prepareDemoHome();
  if (home.isEmpty()) return 1;
  QtDialogs dialogs;
  SystemClock clock(20.0);
  SystemDesktop desktop;
  NullSecretStore secrets;
  auto lines = [&clock](int) -> std::unique_ptr<Line> { return std::make_unique<SimLine>(clock); };
  auto modal = [](QDialog& dialog) {
    dialog.show();
    QTest::qWait(100);
    save(dialog, dialog.objectName().toLower());
    return static_cast<int>(QDialog::Rejected);
  };
  Mainx window(MainxServices{.home = ProgramHome(home),
                             .dialogs = dialogs,
                             .clock = clock,
                             .desktop = desktop,
                             .secrets = secrets,
                             .lines = lines,
                             .modal = modal});
  Settings& s = window.settings();
  s.CmdList.assign(
      {QStringLiteral("MAIL ( 電子メール )"), QStringLiteral("MChk"), QStringLiteral("SET PAG ON")});
  s.AddrIdList.assign({QStringLiteral("ABC01235 ( 友人 )")});
  s.AddrList.assign({QStringLiteral("friend@example.jp")});

  if (desktopPictures) {
    window.showOnScreen();
    QTest::qWait(500);
    window.dialCommand();
    // Empty commands until the host's prompt has reached the bottom row.
    for (int i = 0; i < window.comm().Rows(); ++i) {
      window.comm().SendText(QStringLiteral("\r"));
      QTest::qWait(50);
    }
    QTest::qWait(500);
    saveScreen(QStringLiteral("desktop-main"));
    window.runCommand(QStringLiteral("m_manual"));
    QTest::qWait(300);
    saveScreen(QStringLiteral("desktop-help"));
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("HelpWindow")) top->close();
    // Made smaller by hand: the terminal alone, its newest row in view.
    window.showNormal();
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(40, 40, -120, -80));
    QTest::qWait(300);
    saveScreen(QStringLiteral("desktop-smaller"));
    return allSaved ? 0 : 1;
  }

  window.resize(1024, 720);
  window.show();
  QTest::qWait(500);
  window.dialCommand();
  QTest::qWait(500);
  save(window, QStringLiteral("main"));

  window.goWindowCommand();
  window.registeredCommandsCommand();
  window.addressBookCommand();
  window.onelineCommand();
  saveShownDialog(
      window, [&] { window.modemSettingsCommand(); }, QStringLiteral("set_modem"));
  saveShownDialog(
      window, [&] { window.accountSettingsCommand(); }, QStringLiteral("set_nifty"));
  saveShownDialog(
      window, [&] { window.optionSettingsCommand(); }, QStringLiteral("set_opt"));
  saveExecDialog([&] { window.screenSettingsCommand(); }, QStringLiteral("set_etc"));
  // The help window, opened at its keyword search as the menu opens it.
  window.runCommand(QStringLiteral("m_manual"));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() != QStringLiteral("HelpWindow") || !top->isVisible()) continue;
    top->resize(800, 560);
    QTest::qWait(100);
    save(*top, QStringLiteral("help"));
    top->close();
  }
  return allSaved ? 0 : 1;
}
