#pragma once

#include "common/memory_secret_store.h"
#include "common/modemless_line.h"
#include "common/scripted_dialogs.h"
#include "common/virtual_clock.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "shell/mainx.h"
#include "shell/settings_store.h"
#include "shell/status_panels.h"
#include "sim/sim_line.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

class CountingDesktop final : public Desktop {
 public:
  bool openTextEditor(const QString&) override {
    ++editorsAsked;
    return false;
  }
  bool openShiftJisText(const QString& path) override {
    shiftJisOpened << path;
    return editorStarts;
  }
  void beep() override { ++beeps; }
  int beeps = 0;
  int editorsAsked = 0;
  bool editorStarts = true;  // for files in code page 932
  QStringList shiftJisOpened;
};

// A main window on the simulated modem with an account the simulated host
// knows; everything the program writes to the line is kept.
struct MainxFixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  VirtualClock clock;
  SystemClock wallClock;
  CountingDesktop desktop;
  // Switched off, as on a desktop without one, unless a test switches it on.
  MemorySecretStore secrets{false};
  SimLine* sim = nullptr;
  ModemlessLine* modemless = nullptr;  // when the modem sits behind a line without modem lines
  std::unique_ptr<Mainx> window;
  QByteArray written;
  // The program's own modal windows, by name, in the order they opened; each
  // is handed to `drive` (when set) and closes when it returns, so no test
  // waits on a window nobody closes.
  QStringList modalWindows;
  std::function<void(QDialog&)> drive;

  enum class LineKind { ModemLines, NoModemLines };
  // Makes the line behind every port instead of the simulator, given the clock and the program's directory.
  using LineMaker = std::function<std::unique_ptr<Line>(Clock& clock, const QString& dir)>;

  // What the program's directory holds when the window starts, as an
  // installation has it: a settings file of the defaults with `settings`
  // applied, and whatever `files` puts there. It has no default, so `{}` never
  // means one.
  struct Home {
    Home(std::function<void(Settings&)> settings, std::function<void(const QDir&)> files = {})
        : settings(std::move(settings)), files(std::move(files)) {}
    std::function<void(Settings&)> settings;
    std::function<void(const QDir&)> files;
  };
  int portAsked = 0;  // the port the window last asked a line for

  explicit MainxFixture(const std::function<void(Settings&)>& change, const LineMaker& makeLine)
      : MainxFixture(change, LineKind::ModemLines, makeLine) {}

  explicit MainxFixture(const std::function<void(Settings&)>& change = {},
                        LineKind kind = LineKind::ModemLines, const LineMaker& makeLine = {}) {
    start(change, kind, makeLine);
  }

  // The program on the wall clock, for a test against real processes (an SSH
  // server, a tool): its waits take real time, and the test waits with QTRY.
  // With a speed above 1 the program's own waits pass that much faster while
  // the processes keep their time.
  struct WallClock {
    double speed = 1.0;
  };
  MainxFixture(const LineMaker& makeLine, WallClock wall) : wallClock(wall.speed), programClock_(&wallClock) {
    start({}, LineKind::ModemLines, makeLine);
  }

  explicit MainxFixture(const Home& home, const LineMaker& makeLine = {}) {
    Settings s = Settings::defaults();
    home.settings(s);
    if (!SettingsStore(ProgramHome(dir.path()).settingsFile(), secrets).save(s).ok)
      qFatal("settings not written");
    if (home.files) home.files(QDir(dir.path()));
    start({}, LineKind::ModemLines, makeLine);
  }

  Mainx& w() { return *window; }
  QString panel(int i) { return window->statusPanels().text(i); }
  bool offline() {
    return window->findChild<QAction*>(QStringLiteral("M_tel"))->isEnabled() && !w().flags().online();
  }

 private:
  Clock* programClock_ = &clock;

  void start(const std::function<void(Settings&)>& change, LineKind kind, const LineMaker& makeLine) {
    LineFactory lines = [this, kind, makeLine](int port) -> std::unique_ptr<Line> {
      portAsked = port;
      if (makeLine) return makeLine(*programClock_, dir.path());
      std::unique_ptr<Line> line;
      if (kind == LineKind::NoModemLines) {
        auto made = std::make_unique<ModemlessLine>(clock);
        modemless = made.get();
        sim = &made->sim();
        line = std::move(made);
      } else {
        auto made = std::make_unique<SimLine>(clock);
        sim = made.get();
        line = std::move(made);
      }
      QObject::connect(sim, &SimLine::written, line.get(), [this](const QByteArray& b) { written += b; });
      return line;
    };
    auto modal = [this](QDialog& dialog) {
      modalWindows << dialog.objectName();
      if (drive) drive(dialog);
      return dialog.result();
    };
    window = std::make_unique<Mainx>(MainxServices{.home = ProgramHome(dir.path()),
                                                   .dialogs = dialogs,
                                                   .clock = *programClock_,
                                                   .desktop = desktop,
                                                   .secrets = secrets,
                                                   .lines = lines,
                                                   .modal = modal});
    Settings& s = window->settings();
    s.UserId = QStringLiteral("ABC01234");
    s.Password = QStringLiteral("PASS");
    s.PhoneRoad2 = QStringLiteral("0120-00-0002");
    s.PhoneRoad3 = QStringLiteral("0120-00-0003");
    s.PhoneRoad4 = QStringLiteral("0120-00-0004");
    s.PhoneRoad5 = QStringLiteral("0120-00-0005");
    s.PhoneRoad7 = QStringLiteral("0120-00-0007");
    if (change) change(s);
  }
};
