/*
 * Drives the Set_Nifty dialog through its widgets and checks what reaches the account record. Rig
 * holds the record and opens a dialog on a choice made from it; on OK the dialog emits chosen, and
 * the handler writes the choice into the record and notes a save. The tests then compare boxes,
 * record and saves, so a dialog left by another way must leave the last two alone. The comparisons
 * rely on kBoxes and fields() sharing one order.
 */
#include "common/memory_secret_store.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "core/settings.h"
#include "settings/dialog_placement.h"
#include "settings/nifty_choice.h"
#include "settings/set_nifty.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The boxes top to bottom.
const QStringList kBoxes{u"Text1"_s, u"Text4"_s, u"Text5"_s, u"Text6"_s, u"Text7"_s, u"Text2"_s, u"Text3"_s};

// Index i here is the field behind box i of kBoxes, so typed texts, boxTexts() and saves compare
// as plain lists. For example, index 5 is UserId and Text2, index 6 is Password and Text3.
QStringList fields(const Settings& s) {
  return {s.PhoneRoad2, s.PhoneRoad3, s.PhoneRoad4, s.PhoneRoad5, s.PhoneRoad7, s.UserId, s.Password};
}

// An account record, the dialog shown with it, and what becomes of each choice
// the dialog hands over: the main window applies it to the record and saves,
// and `saves` keeps the seven fields as each save would find them.
struct Rig {
  // dialogs and secrets are handed to the dialog; being declared before it, they are destroyed
  // after it.
  ScriptedDialogs dialogs;
  MemorySecretStore secrets;
  Settings settings = Settings::defaults();
  QList<QStringList> saves;
  std::unique_ptr<Set_Nifty> dialog;

  explicit Rig(bool secretStore = true) : secrets(secretStore) {
    settings.PhoneRoad2 = u"03-5471-5806"_s;
    settings.PhoneRoad3 = u"0570-011-011"_s;
    settings.PhoneRoad7 = u"#9999"_s;
    settings.UserId = u"ABC01234"_s;
    settings.Password = u"AB12"_s;
  }

  // Replaces any earlier dialog with one built from the record as it is now, so a second call
  // shows what a reopened dialog loads. The handler runs inside the emit, so saves is up to date
  // when click() returns. show() does not block, which leaves the test in control.
  void open() {
    dialog = std::make_unique<Set_Nifty>(niftyChoiceOf(settings), dialogs, secrets);
    QObject::connect(dialog.get(), &Set_Nifty::chosen, [this](const NiftyChoice& choice) {
      applyNiftyChoice(choice, settings);
      saves << fields(settings);
    });
    dialog->show();
  }

  QLineEdit* box(const QString& name) const { return dialog->findChild<QLineEdit*>(name); }
  QStringList boxTexts() const {
    QStringList texts;
    for (const QString& name : kBoxes) texts << box(name)->text();
    return texts;
  }
  void click(const QString& name) const { dialog->findChild<QPushButton*>(name)->click(); }
};

}  // namespace

class TestSetNifty : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void loadsAndMasksThePassword();
  void okStoresAsTyped_data();
  void okStoresAsTyped();
  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void textTheFileCannotHold_data();
  void textTheFileCannotHold();
  void noSecretStore_data();
  void noSecretStore();
};

void TestSetNifty::window() {
  Rig rig;
  rig.open();
  Set_Nifty& d = *rig.dialog;
  QCOMPARE(d.objectName(), u"Set_Nifty"_s);
  QCOMPARE(d.windowTitle(), u"ニフティーの設定"_s);
  QVERIFY(d.isModal());
  QCOMPARE(d.minimumSize(), d.maximumSize());
  QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  auto* phones = d.findChild<QGroupBox*>(u"Frame1"_s);
  QCOMPARE(phones->title(), u"電話番号"_s);
  const QStringList captions{u"FENICS-ROAD2"_s, u"FENICS-ROAD3"_s, u"FENICS-ROAD4"_s, u"FENICS-ROAD5"_s,
                             u"NIFTY-ROAD7"_s,  u"I D :"_s,        u"パスワード:"_s,  u"(大文字・半角)"_s};
  // Labels are numbered from 1, captions from 0: Label1 to Label5 name the phone boxes and are
  // centred, Label6 and Label7 are right-aligned. Label8 is checked for its text alone.
  for (int i = 0; i < captions.size(); ++i) {
    auto* label = d.findChild<QLabel*>(u"Label%1"_s.arg(i + 1));
    QVERIFY(label);
    QCOMPARE(label->text(), captions.at(i));
    if (i < 5) QVERIFY(label->alignment() & Qt::AlignHCenter);
    if (i == 5 || i == 6) QVERIFY(label->alignment() & Qt::AlignRight);
  }
  for (int i = 0; i < kBoxes.size(); ++i) {
    QLineEdit* box = rig.box(kBoxes.at(i));
    QCOMPARE(box->parent() == phones, i < 5);
    QCOMPARE(box->font().family(), u"ＭＳ Ｐゴシック"_s);
    QCOMPARE(box->font().pointSizeF(), 10.2);
  }
  auto* ok = d.findChild<QPushButton*>(u"SSCommand1"_s);
  auto* cancel = d.findChild<QPushButton*>(u"SSCommand2"_s);
  QCOMPARE(ok->text(), u"ＯＫ"_s);
  QCOMPARE(cancel->text(), u"キャンセル"_s);
  QVERIFY(ok->geometry().bottom() < cancel->geometry().top());
  QVERIFY(ok->geometry().left() > phones->geometry().right());

  const QStringList order = kBoxes + QStringList{u"SSCommand1"_s, u"SSCommand2"_s};
  QStringList chain;
  QWidget* w = rig.box(order.first());
  // The focus chain is a ring that also runs through other widgets, so names outside order are
  // skipped, and guard ends the walk after 100 steps if an expected one is missing.
  for (int guard = 0; w && guard < 100 && chain.size() < order.size(); ++guard, w = w->nextInFocusChain())
    if (order.contains(w->objectName())) chain << w->objectName();
  QCOMPARE(chain, order);

  // Placed before it was shown, by its client area.
  Set_Nifty unshown(niftyChoiceOf(rig.settings), rig.dialogs, rig.secrets);
  QCOMPARE(unshown.pos(), centredPosition(unshown.screen()->geometry(), unshown.size()));
}

void TestSetNifty::loadsAndMasksThePassword() {
  Rig rig;
  rig.settings.Password = u"ab\"9 z"_s;
  rig.open();
  QCOMPARE(rig.boxTexts(), fields(rig.settings));
  QLineEdit* password = rig.box(u"Text3"_s);
  QCOMPARE(password->echoMode(), QLineEdit::Password);
  // The mask has one sign for each of the six characters of ab"9 z, while text() above still gives
  // the real password.
  QCOMPARE(password->displayText(), u"******"_s);
}

void TestSetNifty::okStoresAsTyped_data() {
  QTest::addColumn<QStringList>("typed");  // empty: the boxes as loaded
  QTest::newRow("unchanged") << QStringList{};
  // Blanks around a number, an empty number, half width kana and a full width ID must come back
  // unchanged: the dialog neither trims nor converts.
  QTest::newRow("as typed, untrimmed, any case or width") << QStringList{
      u" 03-1111-2222 "_s, u""_s, u"0,1"_s, u"ﾀﾞｲﾔﾙ"_s, u"#9999"_s, u"ａｂｃ12"_s, u"secret"_s};
  QTest::newRow("empty password") << QStringList{u"1"_s, u"2"_s,        u"3"_s, u"4"_s,
                                                 u"5"_s, u"ABC01234"_s, u""_s};
  // The password is never written as text, so a quote in it is kept.
  QTest::newRow("quote in the password")
      << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"ABC01234"_s, u"a\"b"_s};
}

void TestSetNifty::okStoresAsTyped() {
  QFETCH(QStringList, typed);
  Rig rig;
  rig.open();
  for (int i = 0; i < typed.size(); ++i) rig.box(kBoxes.at(i))->setText(typed.at(i));
  // Taken before the click, since the handler overwrites the record. An empty typed list means no
  // box was touched, so the loaded values are expected back.
  const QStringList expected = typed.isEmpty() ? fields(rig.settings) : typed;
  const Settings before = rig.settings;

  rig.click(u"SSCommand1"_s);

  QCOMPARE(rig.saves, QList<QStringList>{expected});
  QCOMPARE(fields(rig.settings), expected);
  // Puts the seven edited fields back in a copy. If that copy equals the earlier record, no other
  // setting was changed.
  Settings others = rig.settings;
  others.PhoneRoad2 = before.PhoneRoad2;
  others.PhoneRoad3 = before.PhoneRoad3;
  others.PhoneRoad4 = before.PhoneRoad4;
  others.PhoneRoad5 = before.PhoneRoad5;
  others.PhoneRoad7 = before.PhoneRoad7;
  others.UserId = before.UserId;
  others.Password = before.Password;
  QVERIFY(others == before);
  QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(rig.dialogs.count(), 0);
}

void TestSetNifty::cancelChangesNothing_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("キャンセル") << 0;
  QTest::newRow("close box") << 1;
  QTest::newRow("Escape") << 2;
}

void TestSetNifty::cancelChangesNothing() {
  QFETCH(int, how);
  Rig rig;
  const Settings before = rig.settings;
  rig.open();
  for (const QString& name : kBoxes) rig.box(name)->setText(u"9"_s);

  if (how == 0) rig.click(u"SSCommand2"_s);
  if (how == 1) rig.dialog->close();
  if (how == 2) QTest::keyClick(rig.dialog.get(), Qt::Key_Escape);

  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(rig.dialog->result(), int(QDialog::Rejected));
  QVERIFY(rig.settings == before);
  QVERIFY(rig.saves.isEmpty());

  // Opening again shows the stored values, not the abandoned edit.
  rig.open();
  QCOMPARE(rig.boxTexts(), fields(before));
}

void TestSetNifty::textTheFileCannotHold_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  // Each row spoils one box, and the message must name that field. The quote is refused in a phone
  // number although okStoresAsTyped() expects it to be kept in the password.
  QTest::newRow("double quote in a phone number")
      << u"Text1"_s << u"03\"1234"_s << u"「FENICS-ROAD2 の電話番号」に \"（ダブルクォート）は使えません。"_s;
  QTest::newRow("line break in the ID") << u"Text2"_s << u"ABC\n01234"_s << u"「ID」に改行は使えません。"_s;
  QTest::newRow("no Shift_JIS bytes")
      << u"Text7"_s << u"03-1234\u00e9"_s
      << u"「NIFTY-ROAD7 の電話番号」にシフトJIS で表せない文字があります。"_s;
}

void TestSetNifty::textTheFileCannotHold() {
  QFETCH(QString, box);
  QFETCH(QString, text);
  QFETCH(QString, message);
  Rig rig;
  const Settings before = rig.settings;
  rig.open();
  // A valid edit made beside the bad one: the refusal has to hold back the whole choice, so this
  // number must not reach the record either.
  rig.box(u"Text4"_s)->setText(u"0120"_s);
  rig.box(box)->setText(text);
  // Confirms that the box kept the text, line break included, so that the press on OK really meets
  // it.
  QCOMPARE(rig.box(box)->text(), text);

  rig.click(u"SSCommand1"_s);

  QCOMPARE(rig.dialogs.count(), 1);
  const ScriptedDialogs::Record& shown = rig.dialogs.records().first();
  QCOMPARE(shown.text.section(QLatin1Char('\n'), 0, 0), message);
  QCOMPARE(shown.icon, Dialogs::Icon::Critical);
  QCOMPARE(shown.title, u"入力エラーです"_s);
  QVERIFY(rig.settings == before);
  QVERIFY(rig.saves.isEmpty());
  QVERIFY(rig.dialog->isVisible());
  // The dialog's own focusWidget() is asked because it answers even when the window is not active.
  QCOMPARE(rig.dialog->focusWidget(), rig.box(box));
}

void TestSetNifty::noSecretStore_data() {
  QTest::addColumn<bool>("secretStore");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("note");  // empty: no note at all
  const QString inFile = u"パスワードは、このプログラムの設定ファイルに記録されます。"_s;
  const QString cannot = u"このパスワードには設定ファイルに記録できない文字"_s;
  QTest::newRow("secret store") << true << u"secret"_s << QString();
  // The limit traced: c has code 99 and still gets the plain note, d has code 100 and gets the
  // other one in the row for ABCd.
  QTest::newRow("no store, codes 10 to 99") << false << u"ABC abc 09!"_s << inFile;
  QTest::newRow("no store, empty password") << false << QString() << inFile;
  QTest::newRow("no store, lower case d") << false << u"ABCd"_s << cannot;
  QTest::newRow("no store, full width") << false << u"ＡＢＣ"_s << cannot;
}

void TestSetNifty::noSecretStore() {
  QFETCH(bool, secretStore);
  QFETCH(QString, password);
  QFETCH(QString, note);
  Rig rig(secretStore);
  rig.open();
  auto* label = rig.dialog->findChild<QLabel*>(u"PasswordNote"_s);
  // The label may exist only where a note is expected, so the row with a secret store ends after
  // this check.
  QCOMPARE(label != nullptr, !note.isEmpty());
  if (!label) return;
  QVERIFY(label->isVisible());
  QVERIFY(label->text().startsWith(u"パスワードは、このプログラムの設定ファイルに記録されます。"_s));
  QVERIFY(label->text().contains(u"あなたのユーザーだけ"_s));

  // It follows what is typed, before anything is saved.
  rig.box(u"Text3"_s)->setText(password);
  QVERIFY2(label->text().startsWith(note), qPrintable(label->text()));
  // Going back to a password that fits must bring back the plain note. The two differ from the
  // start: one begins with パスワードは, the other with このパスワードには.
  rig.box(u"Text3"_s)->setText(u"AB12"_s);
  QVERIFY(label->text().startsWith(u"パスワードは"_s));
  QCOMPARE(rig.dialogs.count(), 0);
}

QUORRIN_TEST(TestSetNifty);
#include "tst_set_nifty.moc"
