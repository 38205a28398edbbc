/*
 * Builds the menus, toolbar and side panel in a bare QMainWindow and checks what the four
 * presentation states make of them, with no serial line involved. A table says for each listed
 * control whether a state switches it on, switches it off or leaves it alone. The other tests
 * follow the side panel through a sequence of states and see that toolbar separators are left as
 * they were.
 */
#include "common/test_registry.h"
#include "shell/main_controls.h"
#include "shell/presentation_states.h"

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>

using StateProc = void (*)(MainControls&);

class TestPresentationStates : public QObject {
  Q_OBJECT

 private:
  // The widgets are parented to the window, while controls only points at them. Both live in one
  // object, so the pointers stay valid for the length of a test.
  struct Fixture {
    QMainWindow window;
    MainControls controls;
    Fixture() {
      controls.menus = buildMainMenus(window.menuBar());
      controls.toolbar = buildMainToolbar(window.addToolBar(QStringLiteral("Toolbar1")));
      controls.side = buildSidePanel(&window);
    }
    // "B10" is read as toolbar button 10; other names are looked up among the menus. This works
    // because the menu names in the table start with M or m.
    bool enabled(const QString& name) const {
      if (name.startsWith(QLatin1Char('B'))) return controls.toolbar.button(name.mid(1).toInt())->isEnabled();
      return controls.menus[name]->isEnabled();
    }
    void setAll(bool on) {
      for (QAction* a : std::as_const(controls.menus.byName)) a->setEnabled(on);
      // Starts at 2 because button 1 is a separator, which separatorsUntouched deals with on its
      // own.
      for (int i = 2; i <= MainToolbar::kButtons; ++i) controls.toolbar.button(i)->setEnabled(on);
      for (int i = 1; i <= SidePanel::kTenKeys; ++i) controls.side.tenKey(i)->setEnabled(on);
    }
  };

 private Q_SLOTS:
  // Each row: a control (B<n> = toolbar button n) and what each state leaves it
  // at, starting once from everything enabled and once from everything disabled
  // ('=' keeps what was there).
  void controls_data() {
    QTest::addColumn<QString>("control");
    // busy, offline, online, connected without a login: '1' on, '0' off, '=' as before
    QTest::addColumn<QString>("states");
    // "01=0" for M_tel reads: off while busy, on when offline, unchanged when online, off when
    // connected without a login.
    const char* rows[][2] = {
        {"B2", "0100"},       {"B3", "1011"},         {"B5", "0111"},        {"B6", "0111"},
        {"B7", "0010"},       {"B8", "0010"},         {"B9", "0011"},        {"B10", "0111"},
        {"B11", "0111"},      {"M_com", "0111"},      {"M_tel", "01=0"},     {"M_close", "=011"},
        {"M_brk", "=011"},    {"M_textsend", "=011"}, {"M_textrec", "=011"}, {"M_bplussend", "=011"},
        {"M_NifBye", "0010"}, {"M_service", "0010"},  {"M_comm", "0010"},    {"m_top", "0010"},
        {"M_load", "01=0"},   {"M_etc", "0111"},      {"m_set", "0100"},     {"m_help", "0111"},
        {"M_xfer", "=011"},
    };
    for (const auto& row : rows)
      QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
  }
  void controls() {
    QFETCH(QString, control);
    QFETCH(QString, states);
    // The order has to match the characters in the states column, since the same index picks the
    // function and the expected result.
    const StateProc procs[] = {ShowDialingState, ShowOfflineState, ShowOnlineState, ShowConnectedState};
    for (int s = 0; s < 4; ++s) {
      // Both starting points are needed. From "everything off" alone, a control the state forgot
      // to switch off would still pass as '0', and '=' could not be told from '0'. The fixture is
      // new each time, so no state sees the effects of another.
      for (bool before : {true, false}) {
        Fixture f;
        f.setAll(before);
        procs[s](f.controls);
        const QChar want = states.at(s);
        const bool expected = want == QLatin1Char('=') ? before : want == QLatin1Char('1');
        QVERIFY2(f.enabled(control) == expected,
                 qPrintable(QStringLiteral("state %1, before %2").arg(s).arg(before)));
      }
    }
  }

  void tenKeysAndIcons() {
    Fixture f;
    f.setAll(false);
    ShowOnlineState(f.controls);
    // Entering the state a second time must refill the icon list and not add to it: five items,
    // not ten.
    ShowOnlineState(f.controls);
    QListWidget* list = f.controls.side.ListView1;
    QCOMPARE(list->count(), 5);
    QVERIFY(list->isEnabled());
    const QStringList texts = {QStringLiteral("無手順受信"), QStringLiteral("一行コマンド"),
                               QStringLiteral("送金代行"), QStringLiteral("ブレイク送信"),
                               QStringLiteral("ＢＰＬＵＳ送信")};
    for (int i = 0; i < 5; ++i) QCOMPARE(list->item(i)->text(), texts.at(i));
    for (int i = 1; i <= 13; ++i) QVERIFY(f.controls.side.tenKey(i)->isEnabled());

    // A transfer keeps the pad usable and empties the list.
    ShowDialingState(f.controls);
    QCOMPARE(list->count(), 0);
    QVERIFY(!list->isEnabled());
    for (int i = 1; i <= 13; ++i) QVERIFY(f.controls.side.tenKey(i)->isEnabled());

    // The same fixture goes on from state to state, so the keys enabled before must now be
    // switched off again.
    ShowOfflineState(f.controls);
    QCOMPARE(list->count(), 0);
    for (int i = 1; i <= 13; ++i) QVERIFY(!f.controls.side.tenKey(i)->isEnabled());

    // Connected without a login: the pad works, every icon keeps its place,
    // and only the service's own (送金代行) is off.
    ShowConnectedState(f.controls);
    QCOMPARE(list->count(), 5);
    QVERIFY(list->isEnabled());
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(list->item(i)->text(), texts.at(i));
      // Index 2 is the third icon, 送金代行. Its place is kept, so the positions of the icons after it
      // do not shift.
      QCOMPARE(list->item(i)->flags().testFlag(Qt::ItemIsEnabled), i != 2);
    }
    for (int i = 1; i <= 13; ++i) QVERIFY(f.controls.side.tenKey(i)->isEnabled());
  }

  void separatorsUntouched() {
    Fixture f;
    // A separator is switched off first, so that a state running over all buttons without sparing
    // separators would be noticed.
    f.controls.toolbar.button(1)->setEnabled(false);
    ShowOnlineState(f.controls);
    QVERIFY(!f.controls.toolbar.button(1)->isEnabled());
    QVERIFY(f.controls.toolbar.button(1)->isSeparator());
    QVERIFY(f.controls.toolbar.button(4)->isSeparator());
  }
};

QUORRIN_TEST(TestPresentationStates);
#include "tst_presentation_states.moc"
