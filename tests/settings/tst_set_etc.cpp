/*
 * Drives the screen settings dialog through the real main window. The Fixture writes a settings
 * file, builds the window on it, and withDialog() triggers the menu item and runs the test's
 * callback while the dialog is up. The tests compare the terminal's colours and font, the window's
 * settings and the bytes of the file, since a preview may change only the first and OK has to
 * bring all three into line.
 */
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "platform/desktop.h"
#include "platform/null_secret_store.h"
#include "settings/set_etc.h"
#include "shell/mainx.h"
#include "shell/settings_store.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class QuietDesktop final : public Desktop {
 public:
  bool openTextEditor(const QString&) override { return false; }
  void beep() override {}
};

// The main window on a temporary home whose settings file holds the given look.
struct Fixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  VirtualClock clock;
  QuietDesktop desktop;
  NullSecretStore secrets;
  // Declared last so that it is destroyed first, while the dialogs, clock, desktop and secrets it
  // was given still exist.
  std::unique_ptr<Mainx> window;

  Fixture(int back, int fore, const QString& font) {
    Settings s = Settings::defaults();
    // The value is stored without a range check, which lets a test write a background such as 20
    // into the file.
    s.ScreenBack = static_cast<qint16>(back);
    s.ScreenFore = static_cast<qint16>(fore);
    s.ScreenFont = font;
    // The file has to be written before the window is built, so that the window starts with this
    // look. A failed save ends the run, as every later check would be meaningless.
    if (!SettingsStore(settingsFile(), secrets).save(s).ok) qFatal("settings not written");
    // Whatever number it is asked for, the factory returns a simulated line on the virtual clock.
    // It captures `this`, so the Fixture must stay where it was built.
    window = std::make_unique<Mainx>(MainxServices{ProgramHome(dir.path()), dialogs, clock, desktop, secrets,
                                                   [this](int) { return std::make_unique<SimLine>(clock); }});
  }

  QString settingsFile() const { return ProgramHome(dir.path()).settingsFile(); }

  QByteArray fileBytes() const {
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Reads through a new SettingsStore, so the result is what the file holds and not the window's
  // copy in memory.
  Settings reloaded() {
    Settings s;
    SettingsStore(settingsFile(), secrets).load(s);
    return s;
  }

  Comm& comm() { return window->comm(); }

  // Opens the dialog from its menu item and drives it while it is up; the
  // dialog is closed afterwards whatever the driver did, so no test hangs.
  void withDialog(const std::function<void(Set_etc&)>& drive) {
    bool driven = false;
    // The timer is queued before the menu item is triggered because the modal dialog holds up
    // trigger() until it closes. The timer then fires inside the dialog's own event loop.
    // Capturing locals by reference works because this function is still waiting at that point.
    QTimer::singleShot(0, window.get(), [&] {
      auto* dialog = window->findChild<Set_etc*>(QStringLiteral("Set_etc"));
      // Leaves `driven` false, so the check at the end reports that the dialog did not open.
      if (!dialog) return;
      dialog->activateWindow();
      // The tests look at focusWidget() and send keys, and both depend on the dialog being the
      // active window.
      driven = QTest::qWaitForWindowActive(dialog);
      if (driven) drive(*dialog);
      // A failed check in the callback returns from the callback only, so the dialog can still be
      // open here.
      if (dialog->isVisible()) dialog->reject();
    });
    window->findChild<QAction*>(QStringLiteral("m_other"))->trigger();
    QVERIFY2(driven, "the dialog did not open as the active window");
  }
};

QRadioButton* option(Set_etc& dialog, const char* name) {
  return dialog.findChild<QRadioButton*>(QString::fromLatin1(name));
}

QPushButton* button(Set_etc& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The names come out in the order of this list, background, text colour, font, with Option10
// before Option8. Expected lists have to follow it, for example Option1, Option10, Option9.
QStringList checkedOptions(Set_etc& dialog) {
  QStringList names;
  for (const char* name :
       {"Option1", "Option2", "Option3", "Option4", "Option5", "Option6", "Option10", "Option8", "Option9"})
    if (option(dialog, name)->isChecked()) names << QString::fromLatin1(name);
  return names;
}

}  // namespace

class TestSetEtc : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void controlsAndPlacement() {
    Fixture f(0, 15, QStringLiteral("ＭＳ ゴシック"));
    f.withDialog([](Set_etc& d) {
      QVERIFY(d.isModal());
      QCOMPARE(d.windowTitle(), QStringLiteral("通信画面の設定"));
      QCOMPARE(d.size(), QSize(312, 252));
      // Equal minimum and maximum sizes mean that the dialog cannot be resized.
      QCOMPARE(d.minimumSize(), d.maximumSize());
      QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
      // The centre is taken from the whole screen and not from the area left by panels. On a 1920
      // by 1080 screen at the origin the dialog stands at (804, 414).
      const QRect screen = d.screen()->geometry();
      QCOMPARE(d.pos(),
               QPoint(screen.x() + (screen.width() - 312) / 2, screen.y() + (screen.height() - 252) / 2));

      const QList<std::pair<const char*, QString>> frames = {{"Frame1", QStringLiteral("背景色")},
                                                             {"Frame2", QStringLiteral("文字色")},
                                                             {"Frame3", QStringLiteral("フォント")}};
      for (const auto& [name, caption] : frames)
        QCOMPARE(d.findChild<QGroupBox*>(QString::fromLatin1(name))->title(), caption);
      const QList<std::pair<const char*, QString>> captions = {
          {"Option1", QStringLiteral("青")},        {"Option2", QStringLiteral("緑")},
          {"Option3", QStringLiteral("白")},        {"Option4", QStringLiteral("黒")},
          {"Option5", QStringLiteral("白")},        {"Option6", QStringLiteral("黒")},
          {"Option10", QStringLiteral("黄")},       {"Option8", QStringLiteral("ＭＳ ゴシック")},
          {"Option9", QStringLiteral("ＭＳ 明朝")},
      };
      // Starts below zero so that a button at the very top of its frame passes. y() is relative to
      // the parent, so positions can be compared only within one frame, and the value starts again
      // with each new one.
      int lastTop = -1;
      QWidget* lastFrame = nullptr;
      for (const auto& [name, caption] : captions) {
        QRadioButton* o = option(d, name);
        QCOMPARE(o->text(), caption);
        // Top to bottom inside each frame, in the order of the list.
        if (o->parentWidget() != lastFrame) lastTop = -1;
        QVERIFY(o->y() > lastTop);
        lastTop = o->y();
        lastFrame = o->parentWidget();
      }
      // family() returns the name that was requested, so this holds even where the font is not
      // installed.
      QCOMPARE(option(d, "Option9")->font().family(), QStringLiteral("ＭＳ 明朝"));
      QCOMPARE(option(d, "Option9")->font().pointSizeF(), 10.8);
      QCOMPARE(button(d, "Command1")->text(), QStringLiteral("OK"));
      QVERIFY(button(d, "Command1")->isDefault());
      QCOMPARE(button(d, "Command2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
      // Opening previews nothing: the focus is on OK.
      QCOMPARE(QApplication::focusWidget(), button(d, "Command1"));
    });
  }

  void opensWithTheTerminalsLookMarked_data() {
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("fore");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("blue, yellow, mincho")
        << 1 << 14 << QStringLiteral("ＭＳ 明朝")
        << QStringList{QStringLiteral("Option1"), QStringLiteral("Option10"), QStringLiteral("Option9")};
    // No option matches this look, so all three frames open without a mark. OK must then store 4,
    // 7 and Terminal unchanged instead of falling back to some option.
    QTest::newRow("outside the table") << 4 << 7 << QStringLiteral("Terminal") << QStringList{};
  }
  void opensWithTheTerminalsLookMarked() {
    QFETCH(int, back);
    QFETCH(int, fore);
    QFETCH(QString, font);
    QFETCH(QStringList, checked);
    Fixture f(back, fore, font);
    f.withDialog([&](Set_etc& d) {
      QCOMPARE(checkedOptions(d), checked);
      // OK with nothing touched keeps the look, whatever it is.
      QTest::mouseClick(button(d, "Command1"), Qt::LeftButton);
    });
    // Read after the dialog has closed, so these values show what OK left in the file.
    QCOMPARE(f.reloaded().ScreenBack, back);
    QCOMPARE(f.reloaded().ScreenFore, fore);
    QCOMPARE(f.reloaded().ScreenFont, font);
    QCOMPARE(f.comm().BackColour(), back);
  }

  void focusPreviewsAndOkStoresWhatTheTerminalShows() {
    Fixture f(1, 15, QStringLiteral("ＭＳ ゴシック"));
    // The raw bytes are kept so that any write during the preview shows, even one that would load
    // as the same settings.
    const QByteArray before = f.fileBytes();
    f.withDialog([&](Set_etc& d) {
      QTest::mouseClick(option(d, "Option4"), Qt::LeftButton);
      QCOMPARE(f.comm().BackColour(), 0);
      // The arrow keys move the focus inside a frame: 白 -> 黒.
      option(d, "Option5")->setFocus(Qt::TabFocusReason);
      // White is already the text colour, so this focus changes nothing visible; the arrow key
      // that follows makes the difference.
      QCOMPARE(f.comm().TextColour(), 15);
      QTest::keyClick(option(d, "Option5"), Qt::Key_Down);
      QCOMPARE(QApplication::focusWidget(), option(d, "Option6"));
      QCOMPARE(f.comm().TextColour(), 0);
      option(d, "Option9")->setFocus(Qt::TabFocusReason);
      QCOMPARE(f.comm().FontName(), QStringLiteral("ＭＳ 明朝"));
      // The preview writes nothing.
      QCOMPARE(f.window->settings().ScreenBack, 1);
      QCOMPARE(f.fileBytes(), before);
      QTest::mouseClick(button(d, "Command1"), Qt::LeftButton);
    });
    // After OK the same look must be found in the window's settings, in the file and on the
    // terminal.
    QCOMPARE(f.window->settings().ScreenBack, 0);
    QCOMPARE(f.window->settings().ScreenFore, 0);
    QCOMPARE(f.window->settings().ScreenFont, QStringLiteral("ＭＳ 明朝"));
    const Settings saved = f.reloaded();
    QCOMPARE(saved.ScreenBack, 0);
    QCOMPARE(saved.ScreenFore, 0);
    QCOMPARE(saved.ScreenFont, QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(f.comm().BackColour(), 0);
    QCOMPARE(f.comm().TextColour(), 0);
    QCOMPARE(f.comm().FontName(), QStringLiteral("ＭＳ 明朝"));
    QVERIFY(f.dialogs.records().isEmpty());
  }

  void cancelAndTheCloseBoxRestore_data() {
    // Selects the way out: 0 clicks the cancel button, 1 closes the window, 2 presses Escape. All
    // three have to end in the same state.
    QTest::addColumn<int>("how");
    QTest::newRow("ｷｬﾝｾﾙ") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Escape") << 2;
  }
  void cancelAndTheCloseBoxRestore() {
    QFETCH(int, how);
    Fixture f(2, 15, QStringLiteral("ＭＳ ゴシック"));
    const QByteArray before = f.fileBytes();
    f.withDialog([&](Set_etc& d) {
      // One click in each frame, so that the restore has to bring back all three parts of the look
      // and not just the last one previewed.
      QTest::mouseClick(option(d, "Option10"), Qt::LeftButton);
      QTest::mouseClick(option(d, "Option3"), Qt::LeftButton);
      QTest::mouseClick(option(d, "Option9"), Qt::LeftButton);
      QCOMPARE(f.comm().TextColour(), 14);
      QCOMPARE(f.comm().BackColour(), 15);
      QCOMPARE(f.comm().FontName(), QStringLiteral("ＭＳ 明朝"));
      if (how == 0) QTest::mouseClick(button(d, "Command2"), Qt::LeftButton);
      if (how == 1) QVERIFY(d.close());
      if (how == 2) QTest::keyClick(&d, Qt::Key_Escape);
      QVERIFY(!d.isVisible());
    });
    QCOMPARE(f.comm().TextColour(), 15);
    QCOMPARE(f.comm().BackColour(), 2);
    QCOMPARE(f.comm().FontName(), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(f.window->settings().ScreenFore, 15);
    QCOMPARE(f.fileBytes(), before);
    // Closing has to remove the dialog from the window's children, not merely hide it;
    // withDialog() finds the dialog by searching there.
    QVERIFY(!f.window->findChild<Set_etc*>());
  }

  // An edited settings file can hold a look the terminal refuses; cancelling
  // then leaves the terminal as it opened, not as last previewed.
  void cancelWithAStoredLookTheTerminalRefuses() {
    Fixture f(20, 15, QString());
    // Taken from the terminal and not from the settings, because the refused background 20 is only
    // in the file.
    const ScreenLook opened = lookOf(f.comm());
    f.withDialog([&](Set_etc& d) {
      QTest::mouseClick(option(d, "Option1"), Qt::LeftButton);
      QTest::mouseClick(option(d, "Option9"), Qt::LeftButton);
      // Shows that the preview did change the terminal; without that, the comparison after
      // cancelling would prove nothing.
      QCOMPARE(f.comm().BackColour(), 1);
      QTest::mouseClick(button(d, "Command2"), Qt::LeftButton);
    });
    QCOMPARE(lookOf(f.comm()), opened);
  }
};

QUORRIN_TEST(TestSetEtc);
#include "tst_set_etc.moc"
