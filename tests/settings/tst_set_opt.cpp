/*
 * Checks the Set_Opt dialog, which turns four stored words into three check boxes and a pair of
 * option buttons, and back again on OK. Rig opens the dialog on the record and, on chosen, applies
 * the choice and notes a save. The tests click controls by name, read them with marks(), and
 * compare the saved words with the expected ones. The order of words() is also the order of the
 * word lists in the test rows.
 */
#include "common/test_registry.h"
#include "core/settings.h"
#include "settings/dialog_placement.h"
#include "settings/opt_choice.h"
#include "settings/set_opt.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QStringList words(const Settings& s) { return {s.AutoDial, s.AutoGo, s.AutoMail, s.LogSave}; }

// The record, the dialog shown with it, and what becomes of each choice the
// dialog hands over: the main window applies it to the record and saves, and
// `saves` keeps the four words as each save would find them.
struct Rig {
  Settings settings = Settings::defaults();
  QList<QStringList> saves;
  std::unique_ptr<Set_Opt> dialog;

  // The dialog gets a choice made from the record, not the record itself, so the record changes
  // when the chosen handler runs. That happens inside the emit, so a test can read saves straight
  // after a click.
  void open() {
    dialog = std::make_unique<Set_Opt>(optChoiceOf(settings));
    QObject::connect(dialog.get(), &Set_Opt::chosen, [this](const OptChoice& choice) {
      applyOptChoice(choice, settings);
      saves << words(settings);
    });
    dialog->show();
  }
  // QAbstractButton is the common base of check boxes, option buttons and push buttons, so one
  // lookup serves them all. The name must exist, since marks() uses the result unchecked.
  QAbstractButton* control(const QString& name) const { return dialog->findChild<QAbstractButton*>(name); }
  // The marked controls, in the order SSCheck3, SSCheck4, SSCheck5, SSOption1, SSOption2.
  QString marks() const {
    // One digit per control: 11101 means three checked boxes, SSOption1 off and SSOption2 on.
    QString m;
    for (const char* name : {"SSCheck3", "SSCheck4", "SSCheck5", "SSOption1", "SSOption2"})
      m += control(QString::fromLatin1(name))->isChecked() ? u'1' : u'0';
    return m;
  }
};

}  // namespace

class TestSetOpt : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void loadThenOk_data();
  void loadThenOk();
  void standardSettings_data();
  void standardSettings();
  void enterKeepsTheChoice();
};

void TestSetOpt::window() {
  Rig rig;
  rig.open();
  Set_Opt& d = *rig.dialog;
  QCOMPARE(d.objectName(), u"Set_Opt"_s);
  QCOMPARE(d.windowTitle(), u"拡張(おまけ)"_s);
  QVERIFY(d.isModal());
  QCOMPARE(d.minimumSize(), d.maximumSize());
  QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  const QList<std::pair<const char*, QString>> captions{
      {"SSCheck3", u"いきなりダイヤル"_s},
      {"SSCheck4", u"いきなりＧＯ "_s},
      {"SSCheck5", u"いきなりメール(未読分チェック)"_s},
      {"SSOption1", u"毎回ログを記録"_s},
      {"SSOption2", u"毎回確認"_s},
      {"SSCommand3", u"標準設定"_s},
      {"SSCommand1", u"ＯＫ"_s},
      {"SSCommand2", u"キャンセル"_s},
  };
  // Filled from captions, so the rows of that table also state the expected tab order.
  QStringList order;
  for (const auto& [name, caption] : captions) {
    QAbstractButton* c = rig.control(QString::fromLatin1(name));
    QVERIFY2(c, name);
    QCOMPARE(c->text(), caption);
    order << QString::fromLatin1(name);
  }
  QCOMPARE(rig.control(u"SSCheck3"_s)->parentWidget(), d.findChild<QGroupBox*>(u"Frame1"_s));
  QCOMPARE(d.findChild<QGroupBox*>(u"Frame1"_s)->title(), u"いきなり機能"_s);
  QCOMPARE(rig.control(u"SSOption2"_s)->parentWidget(), d.findChild<QGroupBox*>(u"Frame2"_s));
  QCOMPARE(d.findChild<QGroupBox*>(u"Frame2"_s)->title(), u"ログ"_s);
  // One row at the bottom, left to right.
  const QRect standard = rig.control(u"SSCommand3"_s)->geometry();
  const QRect ok = rig.control(u"SSCommand1"_s)->geometry();
  const QRect cancel = rig.control(u"SSCommand2"_s)->geometry();
  QVERIFY(standard.top() == ok.top() && ok.top() == cancel.top());
  QVERIFY(standard.right() < ok.left() && ok.right() < cancel.left());
  QVERIFY(standard.top() > d.findChild<QGroupBox*>(u"Frame2"_s)->geometry().bottom());

  // The tab order: from SSOption1 the focus chain goes on to SSOption2 (the
  // arrow keys move between them), the buttons follow.
  QStringList chain;
  QWidget* w = rig.control(order.first());
  // The chain is a ring through the window's widgets, so others are skipped by name and guard
  // stops the search if an expected one is missing.
  for (int guard = 0; w && guard < 100 && chain.size() < order.size(); ++guard, w = w->nextInFocusChain())
    if (order.contains(w->objectName())) chain << w->objectName();
  QCOMPARE(chain, order);

  Set_Opt unshown(optChoiceOf(rig.settings));
  QCOMPARE(unshown.pos(), centredPosition(unshown.screen()->geometry(), unshown.size()));
}

void TestSetOpt::loadThenOk_data() {
  QTest::addColumn<QStringList>("stored");  // AutoDial, AutoGo, AutoMail, LogSave
  QTest::addColumn<QString>("marks");       // SSCheck3..5, SSOption1, SSOption2
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QStringList>("saved");
  const QStringList allNo{u"D_No"_s, u"G_No"_s, u"M_No"_s, u"L_No"_s};
  const QStringList allYes{u"D_Yes"_s, u"G_Yes"_s, u"M_Yes"_s, u"L_Yes"_s};
  // The last two digits mirror LogSave: L_No marks SSOption1, L_Yes marks SSOption2. Four no-words
  // therefore give 00010 and four yes-words 11101.
  QTest::newRow("all off") << allNo << u"00010"_s << QStringList{} << allNo;
  QTest::newRow("all on") << allYes << u"11101"_s << QStringList{} << allYes;
  // A word counts as on when it matches the yes-word exactly. D_YES, g_yes and L_yes differ in
  // letter case, and OK replaces them although nothing was clicked.
  QTest::newRow("other texts count as off and are stored as the no-words")
      << QStringList{u"D_YES"_s, u"g_yes"_s, u""_s, u"L_yes"_s} << u"00010"_s << QStringList{} << allNo;
  // Clicking SSOption2 also clears SSOption1, as the two exclude each other, so LogSave goes from
  // L_No to L_Yes.
  QTest::newRow("switched on by clicks")
      << allNo << u"00010"_s << QStringList{u"SSCheck3"_s, u"SSCheck5"_s, u"SSOption2"_s}
      << QStringList{u"D_Yes"_s, u"G_No"_s, u"M_Yes"_s, u"L_Yes"_s};
  QTest::newRow("switched off by clicks")
      << allYes << u"11101"_s << QStringList{u"SSCheck4"_s, u"SSOption1"_s}
      << QStringList{u"D_Yes"_s, u"G_No"_s, u"M_Yes"_s, u"L_No"_s};
}

void TestSetOpt::loadThenOk() {
  QFETCH(QStringList, stored);
  QFETCH(QString, marks);
  QFETCH(QStringList, clicks);
  QFETCH(QStringList, saved);
  Rig rig;
  rig.settings.AutoDial = stored.at(0);
  rig.settings.AutoGo = stored.at(1);
  rig.settings.AutoMail = stored.at(2);
  rig.settings.LogSave = stored.at(3);
  // Copied from the whole record before the four words are set, so the later comparison also
  // catches a change to another setting.
  Settings expected = rig.settings;
  expected.AutoDial = saved.at(0);
  expected.AutoGo = saved.at(1);
  expected.AutoMail = saved.at(2);
  expected.LogSave = saved.at(3);
  rig.open();
  QCOMPARE(rig.marks(), marks);
  for (const QString& name : clicks) rig.control(name)->click();

  rig.control(u"SSCommand1"_s)->click();

  QCOMPARE(rig.saves, QList<QStringList>{saved});
  QVERIFY(rig.settings == expected);
  QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
  QVERIFY(!rig.dialog->isVisible());
}

void TestSetOpt::standardSettings_data() {
  QTest::addColumn<QString>("then");
  QTest::addColumn<QList<QStringList>>("saves");
  QTest::newRow("then ＯＫ") << u"SSCommand1"_s
                             << QList<QStringList>{{u"D_No"_s, u"G_No"_s, u"M_No"_s, u"L_No"_s}};
  QTest::newRow("then キャンセル") << u"SSCommand2"_s << QList<QStringList>{};
  QTest::newRow("then the close box") << QString() << QList<QStringList>{};
}

void TestSetOpt::standardSettings() {
  QFETCH(QString, then);
  QFETCH(QList<QStringList>, saves);
  Rig rig;
  rig.settings.AutoDial = u"D_Yes"_s;
  rig.settings.AutoGo = u"G_Yes"_s;
  rig.settings.AutoMail = u"M_Yes"_s;
  rig.settings.LogSave = u"L_Yes"_s;
  const Settings before = rig.settings;
  rig.open();

  // SSCommand3 resets the marks alone, here from 11101 to 00010. Record and saves stay as they
  // were until OK, so leaving by another way keeps the four yes-words.
  rig.control(u"SSCommand3"_s)->click();
  QCOMPARE(rig.marks(), u"00010"_s);
  QVERIFY(rig.dialog->isVisible());
  QVERIFY(rig.saves.isEmpty());
  QVERIFY(rig.settings == before);

  // An empty name stands for the close box, which has no control to look up.
  if (then.isEmpty()) {
    rig.dialog->close();
  } else {
    rig.control(then)->click();
  }
  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(rig.saves, saves);
  if (saves.isEmpty()) QVERIFY(rig.settings == before);
  if (!saves.isEmpty()) QCOMPARE(words(rig.settings), saves.first());
}

void TestSetOpt::enterKeepsTheChoice() {
  Rig rig;
  rig.settings.AutoGo = u"G_Yes"_s;
  rig.open();
  // The application reports a focus widget only while one of its windows is active, so the keys
  // below would have no target without this wait.
  QVERIFY(QTest::qWaitForWindowActive(rig.dialog.get()));
  QCOMPARE(QApplication::focusWidget(), rig.control(u"SSCheck3"_s));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // Return must act as OK on the marks as they stand. Were it to press SSCommand3, the first
  // button in the tab order, the dialog would stay open and the mark just set would be lost.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
  // The extra parentheses keep the macro from splitting at the commas inside the braces. D_Yes
  // comes from the space key, G_Yes from the stored record.
  QCOMPARE(rig.saves, (QList<QStringList>{{u"D_Yes"_s, u"G_Yes"_s, u"M_No"_s, u"L_No"_s}}));
}

QUORRIN_TEST(TestSetOpt);
#include "tst_set_opt.moc"
