#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "shell/status_announcer.h"
#include "shell/status_panels.h"
#include "terminal/comm.h"
#include "terminal/terminal_accessible.h"
#include "terminal/terminal_view.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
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

  // The end of a call is told, though the message panel goes blank.
  void theHangUpIsTold() {
    Listened t;
    t.f.w().dialCommand();
    VTRY_VERIFY(t.f.w().flags().online());
    t.f.clock.runFor(StatusAnnouncer::kSpacingMs);
    heard.announced.clear();
    t.f.dialogs.answerNext(Dialogs::Answer::Ok);
    t.f.w().runCommand(u"M_close"_s);
    VTRY_VERIFY(!t.f.w().flags().online());
    t.f.clock.runFor(2 * StatusAnnouncer::kSpacingMs);
    QCOMPARE(t.f.w().statusPanels().text(1), QString());
    QVERIFY2(std::find(heard.announced.begin(), heard.announced.end(), u"回線が切れました"_s) !=
                 heard.announced.end(),
             qPrintable(QStringList(heard.announced.begin(), heard.announced.end()).join(u" / "_s)));
  }

  // Text that comes while another window has the focus is there when the
  // focus comes back, and the reader is told how much came.
  void textMissedInAnotherWindowIsTold() {
    Listened t;
    t.f.w().dialCommand();
    VTRY_VERIFY(t.f.w().flags().online());
    t.terminal->setFocus();
    t.f.clock.runFor(StatusAnnouncer::kSpacingMs);
    heard.announced.clear();
    QLineEdit elsewhere;
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    t.f.w().comm().SendText(u"MCHK\r"_s);
    VTRY_VERIFY(pageText(t.terminal).contains(u"未読メールはありません。"_s));
    t.f.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    QVERIFY(heard.announced.empty());
    t.f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.f.window.get()));
    QVERIFY(t.terminal->hasFocus());
    t.f.clock.runFor(StatusAnnouncer::kSpacingMs);
    QCOMPARE(heard.announced.size(), std::size_t{1});
    QVERIFY2(heard.announced.front().startsWith(u"端末を離れている間に"_s),
             qPrintable(heard.announced.front()));
  }

  // For review the terminal is a window of its own, beside the side panel: a
  // reader reviewing it reads its rows and nothing of the panel.
  void theTerminalIsReviewedAlone() {
    Listened t;
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(t.terminal)->parent();
    QCOMPARE(pane->role(), QAccessible::Window);
    QCOMPARE(pane->childCount(), 1);
    QCOMPARE(pane->child(0)->object(), t.terminal);
    QVERIFY(t.f.w().findChild<QWidget*>(u"SSPanel1"_s)->parentWidget() != pane->object());
  }

  // Every list says what it lists; the dialing directory names its columns, or says it is empty.
  void listsAreNamed() {
    Listened t;
    QStringList names;
    t.f.drive = [&](QDialog& dialog) {
      for (QAbstractItemView* list : dialog.findChildren<QAbstractItemView*>()) {
        // A combo box's list is a window of its own; a tree's header is part of the tree.
        if (list->window() != &dialog || qobject_cast<QHeaderView*>(list)) continue;
        const QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(list);
        names << shown->text(QAccessible::Name);
        if (!shown->text(QAccessible::Description).isEmpty()) names << shown->text(QAccessible::Description);
      }
      dialog.reject();
    };
    for (const QString& command : {u"M_gogo"_s, u"M_tcomm"_s, u"M_Add"_s, u"M_dir"_s})
      t.f.w().runCommand(command);
    QCOMPARE(names, (QStringList{u"ＧＯコマンドの一覧"_s, u"登録コマンドの一覧"_s, u"アドレスの一覧"_s,
                                 u"ＩＤの一覧"_s, u"電話帳の一覧"_s,
                                 u"登録されている接続先はありません。「追加」で登録します"_s}));
  }
};

QUORRIN_TEST(TestScreenReader);
#include "tst_screen_reader.moc"
