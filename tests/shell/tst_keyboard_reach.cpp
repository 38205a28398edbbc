#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "shell/status_announcer.h"
#include "shell/status_panels.h"
#include "terminal/terminal_accessible.h"
#include "terminal/terminal_view.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QWidget* widget) {
  return u"%1 (%2)"_s.arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()));
}

// The controls of a window that the keyboard can give the focus to.
QSet<QWidget*> focusable(QWidget* window) {
  QSet<QWidget*> found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !widget->isVisible() || !widget->isEnabled()) continue;
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || widget->focusProxy()) continue;
    found.insert(widget);
  }
  return found;
}

// Walks the window with Tab (Ctrl+Tab out of the terminal, where Tab goes to
// the host) from `start` until the focus comes back to it; what it reached.
// The window's own focus is followed: a window shown for a test need not
// become the active one.
QSet<QWidget*> walk(QWidget* window, QWidget* start) {
  start->setFocus(Qt::TabFocusReason);
  QSet<QWidget*> reached{start};
  for (int step = 0; step < 200; ++step) {
    QWidget* at = window->focusWidget();
    if (!at) break;
    const bool terminal = qobject_cast<TerminalView*>(at) != nullptr;
    QTest::keyClick(at, Qt::Key_Tab, terminal ? Qt::ControlModifier : Qt::NoModifier);
    QWidget* next = window->focusWidget();
    if (!next || next == start) break;
    reached.insert(next);
  }
  return reached;
}

QString unreached(QWidget* window, QWidget* start) {
  const QSet<QWidget*> reached = walk(window, start);
  QStringList missing;
  for (QWidget* widget : focusable(window))
    if (!reached.contains(widget)) missing << describe(widget);
  if (window->focusWidget() != start) missing << u"the way back to %1"_s.arg(describe(start));
  return missing.join(u", "_s);
}

std::vector<QString> announced;
void record(QAccessibleEvent* event) {
  if (event->type() == QAccessible::ObjectShow && event->object()->objectName() == u"StatusAnnouncer"_s)
    announced.push_back(static_cast<QWidget*>(event->object())->accessibleName());
}

}  // namespace

class TestKeyboardReach : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Logged in, Tab (and Ctrl+Tab from the terminal) reaches every control of
  // the main window, the toolbar's buttons and the ten-key pad included, and
  // comes back round; each of them has a Japanese name for a screen reader.
  void mainWindowIsWalkedAndNamed() {
    MainxFixture f;
    f.window->showOnScreen();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.clock.settle();
    f.w().dialCommand();
    VTRY_VERIFY(f.w().flags().online());
    QWidget* terminal = f.w().findChild<TerminalView*>();
    const QString missing = unreached(f.window.get(), terminal);
    QVERIFY2(missing.isEmpty(), qPrintable(u"not reached by Tab: "_s + missing));

    for (QToolButton* button : f.w().findChild<QToolBar*>(u"Toolbar1"_s)->findChildren<QToolButton*>()) {
      if (!button->defaultAction() || button->defaultAction()->isSeparator()) continue;
      QCOMPARE(button->accessibleName(), button->defaultAction()->toolTip());
    }
    for (QPushButton* key : f.w().findChild<QWidget*>(u"KeyPane"_s)->findChildren<QPushButton*>())
      QCOMPARE(key->accessibleName(), key->text());
    auto* icons = f.w().findChild<QListWidget*>(u"ListView1"_s);
    QCOMPARE(icons->count(), 5);
    QCOMPARE(QAccessible::queryAccessibleInterface(icons)->text(QAccessible::Name), u"アイコンパネル"_s);
    QCOMPARE(f.w().statusPanels().panel(3)->accessibleName(), u"CD 点灯"_s);
    QVERIFY(f.w().statusPanels().panel(4)->accessibleName().startsWith(u"日付 "_s));
    QVERIFY(f.w().statusPanels().panel(6)->accessibleName().startsWith(u"Caps Lock "_s));

    // An icon chosen with the arrow keys runs with Enter, as with a double click.
    f.drive = [](QDialog& dialog) { dialog.reject(); };
    icons->setFocus(Qt::TabFocusReason);
    icons->setCurrentRow(0);
    QTest::keyClick(icons, Qt::Key_Down);
    QTest::keyClick(icons, Qt::Key_Return);
    QCOMPARE(f.modalWindows, QStringList{u"Oneline"_s});
  }

  // The window starts with the focus in the terminal, so the first thing typed
  // reaches the line; it comes back there after a button used from the
  // keyboard, a dial, and a window closing, whatever held it before.
  void focusStaysInTheTerminal() {
    MainxFixture f;
    f.window->showOnScreen();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.clock.settle();
    auto* terminal = f.w().findChild<TerminalView*>();
    auto focused = [] {
      return QApplication::focusWidget() ? describe(QApplication::focusWidget()) : u"none"_s;
    };
    QVERIFY2(QApplication::focusWidget() == terminal, qPrintable(focused()));
    QTest::keyClicks(QApplication::focusWidget(), u"AT"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    VTRY_VERIFY(f.written.endsWith("AT\r"));

    QToolBar* bar = f.w().findChild<QToolBar*>(u"Toolbar1"_s);
    auto button = [&](int index) {
      return bar->widgetForAction(f.w().findChild<QAction*>(u"Toolbar1_%1"_s.arg(index)));
    };
    f.drive = [&](QDialog& dialog) {
      dialog.show();
      dialog.reject();
    };
    button(6)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button(6), Qt::Key_Space);
    QCOMPARE(f.modalWindows, QStringList{u"Gogo"_s});
    // The window's own focus: the window system, not the test, makes it the active one again.
    auto windowFocus = [&] { return f.w().focusWidget() ? describe(f.w().focusWidget()) : u"none"_s; };
    QVERIFY2(f.w().focusWidget() == terminal, qPrintable(u"after the GO window: "_s + windowFocus()));

    button(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button(2), Qt::Key_Space);
    VTRY_VERIFY(f.w().flags().online());
    QVERIFY2(f.w().focusWidget() == terminal, qPrintable(u"after the dial: "_s + windowFocus()));
  }

  void secondaryWindowsAreWalked_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("GO command list") << u"M_gogo"_s;
    QTest::newRow("registered commands") << u"M_tcomm"_s;
    QTest::newRow("address book") << u"M_Add"_s;
    QTest::newRow("one-line command") << u"m_one"_s;
    QTest::newRow("dialing directory") << u"M_dir"_s;
    QTest::newRow("modem settings") << u"m_modem"_s;
    QTest::newRow("account settings") << u"m_nifty"_s;
    QTest::newRow("extension options") << u"m_Omake"_s;
  }

  // Each window opened from the main window is walked the same way from its
  // first control: every control is reached and Tab comes back round.
  void secondaryWindowsAreWalked() {
    QFETCH(QString, command);
    MainxFixture f;
    f.window->showOnScreen();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.clock.settle();
    QString missing = u"the window did not open"_s;
    auto check = [&](QWidget* window) {
      window->show();
      if (!QTest::qWaitForWindowExposed(window)) return;
      QWidget* first = window->focusWidget() ? window->focusWidget() : window->nextInFocusChain();
      missing = unreached(window, first);
      if (window->windowTitle().isEmpty()) missing += u" and the window has no title"_s;
    };
    f.drive = [&](QDialog& dialog) {
      check(&dialog);
      dialog.reject();
    };
    f.w().runCommand(command);
    f.clock.settle();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      if (!dialog || !dialog->isVisible()) continue;
      check(dialog);
      dialog->reject();
    }
    QVERIFY2(missing.isEmpty(), qPrintable(command + u": not reached by Tab: "_s + missing));
  }

  // The login's steps and the line's state are told as they come; a message
  // set again is told once, and messages closer than the spacing are merged.
  void statusChangesAreTold() {
    announced.clear();
    AccessibleEvents::takeEvents(&record);
    {
      MainxFixture f;
      f.window->showOnScreen();
      f.clock.settle();
      f.w().dialCommand();
      VTRY_VERIFY(f.w().flags().online());
      f.clock.runFor(3 * StatusAnnouncer::kSpacingMs);
      QVERIFY2(
          std::find(announced.begin(), announced.end(), u"ニフティーに接続しました"_s) != announced.end(),
          qPrintable(QStringList(announced.begin(), announced.end()).join(u" / "_s)));
      announced.clear();
      StatusPanels& panels = f.w().statusPanels();
      panels.setText(1, u"回線が切れました"_s);
      panels.setText(1, u"回線が切れました"_s);
      f.clock.runFor(100);
      panels.setText(1, u"ダイヤル中"_s);
      panels.setText(1, u"回線がつながりました"_s);
      QCOMPARE(announced, std::vector<QString>{u"回線が切れました"_s});
      f.clock.runFor(StatusAnnouncer::kSpacingMs);
      QCOMPARE(announced, (std::vector<QString>{u"回線が切れました"_s, u"回線がつながりました"_s}));
    }
    AccessibleEvents::takeEvents(nullptr);
  }
};

QUORRIN_TEST(TestKeyboardReach);
#include "tst_keyboard_reach.moc"
