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
  struct Fixture {
    QMainWindow window;
    MainControls controls;
    Fixture() {
      controls.menus = buildMainMenus(window.menuBar());
      controls.toolbar = buildMainToolbar(window.addToolBar(QStringLiteral("Toolbar1")));
      controls.side = buildSidePanel(&window);
    }
    bool enabled(const QString& name) const {
      if (name.startsWith(QLatin1Char('B'))) return controls.toolbar.button(name.mid(1).toInt())->isEnabled();
      return controls.menus[name]->isEnabled();
    }
    void setAll(bool on) {
      for (QAction* a : std::as_const(controls.menus.byName)) a->setEnabled(on);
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
    QTest::addColumn<QString>("states");  // busy, offline, online: '1' on, '0' off, '=' as before
    const char* rows[][2] = {
        {"B2", "010"},         {"B3", "101"},         {"B5", "011"},           {"B6", "011"},
        {"B7", "001"},         {"B8", "001"},         {"B9", "001"},           {"B10", "011"},
        {"B11", "011"},        {"M_com", "011"},      {"M_tel", "01="},        {"M_close", "=01"},
        {"M_brk", "=01"},      {"M_textsend", "=01"}, {"M_textrec", "=01"},    {"M_bplussend", "=01"},
        {"M_NifBye", "001"},   {"M_service", "001"},  {"M_comm", "001"},       {"m_top", "001"},
        {"M_load", "01="},     {"M_etc", "011"},      {"m_set", "010"},        {"m_help", "011"},
    };
    for (const auto& row : rows) QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
  }
  void controls() {
    QFETCH(QString, control);
    QFETCH(QString, states);
    const StateProc procs[] = {ShowDialingState, ShowOfflineState, ShowOnlineState};
    for (int s = 0; s < 3; ++s) {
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
    ShowOnlineState(f.controls);
    QListWidget* list = f.controls.side.ListView1;
    QCOMPARE(list->count(), 5);
    QVERIFY(list->isEnabled());
    const QStringList texts = {QStringLiteral("無手順受信"), QStringLiteral("一行コマンド"), QStringLiteral("送金代行"),
                               QStringLiteral("ブレイク送信"), QStringLiteral("ＢＰＬＵＳ送信")};
    for (int i = 0; i < 5; ++i) QCOMPARE(list->item(i)->text(), texts.at(i));
    for (int i = 1; i <= 13; ++i) QVERIFY(f.controls.side.tenKey(i)->isEnabled());

    // A transfer keeps the pad usable and empties the list.
    ShowDialingState(f.controls);
    QCOMPARE(list->count(), 0);
    QVERIFY(!list->isEnabled());
    for (int i = 1; i <= 13; ++i) QVERIFY(f.controls.side.tenKey(i)->isEnabled());

    ShowOfflineState(f.controls);
    QCOMPARE(list->count(), 0);
    for (int i = 1; i <= 13; ++i) QVERIFY(!f.controls.side.tenKey(i)->isEnabled());
  }

  void separatorsUntouched() {
    Fixture f;
    f.controls.toolbar.button(1)->setEnabled(false);
    ShowOnlineState(f.controls);
    QVERIFY(!f.controls.toolbar.button(1)->isEnabled());
    QVERIFY(f.controls.toolbar.button(1)->isSeparator());
    QVERIFY(f.controls.toolbar.button(4)->isSeparator());
  }
};

QUORRIN_TEST(TestPresentationStates);
#include "tst_presentation_states.moc"
