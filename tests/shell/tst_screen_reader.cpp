#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "shell/status_announcer.h"
#include "shell/status_panels.h"
#include "terminal/terminal_accessible.h"
#include "terminal/terminal_view.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// What a screen reader is told of the program's own events, as Qt would hand
// them to the desktop's bridge, and where the focus went.
struct Heard {
  QStringList inserted;       // the terminal's tellings
  QStringList focused;        // objectName of each widget the focus went to
  QStringList disabledWhile;  // buttons switched off while they had the focus
  std::vector<QString> announced;
};
Heard heard;

void record(QAccessibleEvent* event) {
  QObject* object = event->object();
  if (event->type() == QAccessible::TextInserted)
    heard.inserted << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
  if (event->type() == QAccessible::ObjectShow && object && object->objectName() == u"StatusAnnouncer"_s)
    heard.announced.push_back(static_cast<QWidget*>(object)->accessibleName());
}

QString pageText(QWidget* terminal) {
  return QAccessible::queryAccessibleInterface(terminal)->textInterface()->text(0, -1);
}

QString squeezed(QString text) { return text.remove(u' ').remove(u'\n').remove(u'\u3000'); }

// A window on the simulator with a screen reader listening, logged in by Enter on the dial button.
struct Listened {
  MainxFixture f;
  TerminalView* terminal = nullptr;

  Listened() {
    heard = {};
    AccessibleEvents::takeEvents(&record);
    f.window->showOnScreen();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.clock.settle();
    terminal = f.w().findChild<TerminalView*>();
    QObject::connect(qApp, &QApplication::focusChanged, f.window.get(), [](QWidget*, QWidget* now) {
      if (now) heard.focused << now->objectName();
    });
    for (QToolButton* button : f.w().findChild<QToolBar*>(u"Toolbar1"_s)->findChildren<QToolButton*>()) {
      if (!button->defaultAction()) continue;
      QObject::connect(button->defaultAction(), &QAction::changed, button, [button] {
        if (!button->isEnabled() && button->hasFocus())
          heard.disabledWhile << button->defaultAction()->objectName();
      });
    }
  }
  ~Listened() { AccessibleEvents::takeEvents(nullptr); }

  QToolButton* button(int index) {
    auto* bar = f.w().findChild<QToolBar*>(u"Toolbar1"_s);
    return qobject_cast<QToolButton*>(
        bar->widgetForAction(f.w().findChild<QAction*>(u"Toolbar1_%1"_s.arg(index))));
  }
};

}  // namespace

class TestScreenReader : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Enter on the dial button dials; the focus goes to the terminal once,
  // before any button is switched off, and every line of the modem and the
  // login is told once, in order: what was told is what the screen shows.
  void theDialIsToldOnceInOrder() {
    Listened t;
    QToolButton* dial = t.button(2);
    dial->setFocus(Qt::TabFocusReason);
    heard = {};
    QTest::keyClick(dial, Qt::Key_Return);
    VTRY_VERIFY(t.f.w().flags().online());
    t.f.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    QCOMPARE(heard.focused, QStringList{u"Comm1"_s});
    QVERIFY2(heard.disabledWhile.isEmpty(), qPrintable(heard.disabledWhile.join(u", "_s)));
    QCOMPARE(squeezed(heard.inserted.join(QString())), squeezed(pageText(t.terminal)));
    QVERIFY(heard.inserted.join(QString()).startsWith(u"ATE1V1"_s));
  }
};

QUORRIN_TEST(TestScreenReader);
#include "tst_screen_reader.moc"
