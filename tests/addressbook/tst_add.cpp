/*
 * Drives the address book window through its widgets and checks what reaches the line, which
 * messages appear and which lists are handed back on closing. Each test builds a Rig, calls open()
 * and then acts by mouse, key or direct setting of a text or tab. The results are read from the
 * recorded line, the scripted dialogs, the writes collected by the callback, and the widgets
 * themselves. open() has to come first, since the helpers look controls up by object name inside
 * the window it creates. Tab 0 holds the addresses and tab 1 the IDs throughout.
 */
#include "addressbook/add.h"
#include "common/find_control.h"
#include "common/recorded_comm.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "platform/window_placement.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Compared character for character with the message title, full-width letters and full-width space
// included.
const QString kTitle = u"Ｑｕｏｒｒｉｎ　ＥＲＲＯＲ"_s;
// Each list has one entry with a name in parentheses and one without. The space after the closing
// parenthesis belongs to the entry, and the list comparisons fail without it.
const QStringList kAddresses{u"taro@example.jp ( 太郎 ) "_s, u"hanako@example.jp"_s};
const QStringList kIds{u"ABC01234 ( 山田 ) "_s, u"XYZ98765"_s};

// The tab's list box and send button, by tab index.
struct TabNames {
  QString list, send;
};
const TabNames kTab[2] = {{u"List1"_s, u"SSCommand2"_s}, {u"List2"_s, u"SSCommand3"_s}};

// The window is declared last and so destroyed first, while the line, the dialogs and the list its
// callback appends to still exist. The callback captures this object's address, so a Rig has to
// stay where it was built.
struct Rig {
  RecordedComm rc;
  ScriptedDialogs dialogs;
  QList<std::pair<QStringList, QStringList>> writes;
  std::unique_ptr<Add> window;

  void open(bool sendEnabled = true, const QStringList& addresses = kAddresses,
            const QStringList& ids = kIds) {
    window = std::make_unique<Add>(
        addresses, ids,
        [this](const QStringList& a, const QStringList& i) {
          // Calls are appended, not overwritten, so a test can tell one write from none or from
          // two.
          writes.append({a, i});
        },
        rc.comm, dialogs, sendEnabled);
    window->show();
    // Focus checks hold only in the active window. Activation may arrive later, so the tests that
    // depend on focus also wait for it.
    window->activateWindow();
  }
  template <typename T = QWidget>
  T* child(const QString& name) const {
    return findControl<T>(window.get(), name);
  }
  QListWidget* list(int tab) const { return child<QListWidget>(kTab[tab].list); }
  QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
  QTabWidget* tabs() const { return child<QTabWidget>(u"SSTab1"_s); }
  QLineEdit* idBox() const { return child<QLineEdit>(u"Text3"_s); }
  QLineEdit* nameBox() const { return child<QLineEdit>(u"Text4"_s); }
  QStringList items(int tab) const {
    QStringList texts;
    for (int i = 0; i < list(tab)->count(); ++i) texts << list(tab)->item(i)->text();
    return texts;
  }
  // Asks the selection and not the current row, because a list can keep a current row with nothing
  // selected. Gives -1 when nothing is selected.
  int selectedRow(int tab) const {
    const QList<QListWidgetItem*> selected = list(tab)->selectedItems();
    return selected.isEmpty() ? -1 : list(tab)->row(selected.first());
  }
  // The point is in the coordinates of the list's viewport, so the clicks are sent to the viewport
  // and not to the list. The row has to exist.
  QPoint itemCentre(int tab, int row) const {
    return list(tab)->visualItemRect(list(tab)->item(row)).center();
  }
  void clickItem(int tab, int row, Qt::MouseButton b = Qt::LeftButton) const {
    QTest::mouseClick(list(tab)->viewport(), b, {}, itemCentre(tab, row));
  }
  // Sends an entry by either route. Only the exact text "double click" takes the first one; any
  // other trigger presses the tab's send button.
  void send(int tab, const QString& trigger, int row) const {
    if (trigger == u"double click"_s) {
      // A double click comes after the press and release of its first click.
      clickItem(tab, row);
      QTest::mouseDClick(list(tab)->viewport(), Qt::LeftButton, {}, itemCentre(tab, row));
      return;
    }
    // A negative row leaves the selection as it is before the button is pressed.
    if (row >= 0) clickItem(tab, row);
    QTest::mouseClick(button(kTab[tab].send), Qt::LeftButton);
  }
  // Demands exactly one message since the Rig was built, so the right text shown twice fails as
  // well.
  bool messageWas(const QString& text) const {
    if (dialogs.count() != 1) return false;
    const ScriptedDialogs::Record& r = dialogs.records().first();
    return r.icon == Dialogs::Icon::Exclamation && r.title == kTitle && r.text == text &&
           r.buttons == Dialogs::Buttons::Ok;
  }
};

}  // namespace

class TestAdd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void labelFollowsTab();
  void sendPutsBytesOnLine_data();
  void sendPutsBytesOnLine();
  void disabledSendsNothing();
  void refusals_data();
  void refusals();
  void addGoesToFrontTab_data();
  void addGoesToFrontTab();
  void rightButtonCopiesId();
  void defaultButtonFollowsFocus();
  void closeWritesBothLists();
};

void TestAdd::window() {
  Rig rig;
  // With sending off and no addresses, one opening covers both disabled send buttons, an empty
  // list and a filled one.
  rig.open(false, {}, kIds);
  Add& w = *rig.window;
  QVERIFY(QTest::qWaitForWindowActive(&w));

  QCOMPARE(w.objectName(), u"Add"_s);
  QCOMPARE(w.windowTitle(), u"アドレス帳"_s);
  QVERIFY(w.isModal());
  QCOMPARE(w.size(), twipsSize(6012, 7284));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  QCOMPARE(w.minimumSize(), w.maximumSize());
  QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(rig.tabs()->count(), 2);
  QCOMPARE(rig.tabs()->tabText(0), u"E-Mail"_s);
  QCOMPARE(rig.tabs()->tabText(1), u"NIFTY"_s);
  QCOMPARE(rig.tabs()->currentIndex(), 1);
  QCOMPARE(rig.child<QLabel>(u"Label1"_s)->text(), u"追加 ＩＤ"_s);
  QCOMPARE(rig.child<QLabel>(u"Label2"_s)->text(), u"(名前)"_s);
  QVERIFY(rig.list(1)->hasFocus());
  QVERIFY(rig.button(u"SSCommand3"_s)->isDefault());
  QVERIFY(!rig.button(u"SSCommand2"_s)->isEnabled());
  QVERIFY(!rig.button(u"SSCommand3"_s)->isEnabled());
  QCOMPARE(rig.items(0), QStringList{});
  QCOMPARE(rig.items(1), kIds);
  // The three steps up are the tab's page, the stack inside QTabWidget and the tab control, so the
  // list must lie directly on its page. A container added in between breaks this check.
  QCOMPARE(rig.list(0)->parentWidget()->parentWidget()->parentWidget(), rig.tabs());

  const QList<std::pair<const char*, QString>> captions{
      {"SSCommand7", u"追加"_s},    {"SSCommand8", u"削除"_s}, {"SSCommand9", u"上移動"_s},
      {"SSCommand10", u"下移動"_s}, {"SSCommand2", u"送信"_s}, {"SSCommand3", u"送信"_s},
      {"SSCommand1", u"閉じる"_s}};
  for (const auto& [name, caption] : captions)
    QCOMPARE(rig.button(QString::fromLatin1(name))->text(), caption);
  // The cast gives null when the button's parent is no group box, so it is verified before the
  // title is read.
  auto* edit = qobject_cast<QGroupBox*>(rig.button(u"SSCommand7"_s)->parentWidget());
  QVERIFY(edit);
  QCOMPARE(edit->title(), u"編集"_s);
  for (QWidget* box : {static_cast<QWidget*>(rig.list(0)), static_cast<QWidget*>(rig.list(1)),
                       static_cast<QWidget*>(rig.idBox()), static_cast<QWidget*>(rig.nameBox())}) {
    QCOMPARE(box->font().family(), u"ＭＳ Ｐゴシック"_s);
    QCOMPARE(box->font().pointSizeF(), 10.2);
  }

  // The expected Tab key order, beginning at the list that has the focus on opening.
  const QStringList order{u"List2"_s,      u"SSCommand3"_s, u"List1"_s,      u"SSCommand2"_s,
                          u"SSCommand7"_s, u"SSCommand8"_s, u"SSCommand9"_s, u"SSCommand10"_s,
                          u"Text3"_s,      u"Text4"_s,      u"SSCommand1"_s, u"SSTab1"_s};
  QStringList chain;
  QWidget* c = rig.list(1);
  // The focus chain is a ring that also holds labels and inner widgets, so only names from `order`
  // are kept, at their first appearance. The guard ends the walk after 200 steps if a name never
  // turns up; the chain is then too short and the comparison fails.
  for (int guard = 0; c && guard < 200 && chain.size() < order.size(); ++guard, c = c->nextInFocusChain()) {
    // The tab control takes the focus through its tab bar.
    const QString name =
        c->parentWidget() == rig.tabs() && qobject_cast<QTabBar*>(c) ? u"SSTab1"_s : c->objectName();
    if (order.contains(name) && !chain.contains(name)) chain << name;
  }
  QCOMPARE(chain, order);
}

void TestAdd::labelFollowsTab() {
  Rig rig;
  rig.open();
  QLabel* label = rig.child<QLabel>(u"Label1"_s);
  // Going to one tab and back shows that the label returns to its ID text and does not change just
  // once.
  rig.tabs()->setCurrentIndex(0);
  QCOMPARE(label->text(), u"追加 アドレス"_s);
  rig.tabs()->setCurrentIndex(1);
  QCOMPARE(label->text(), u"追加 ＩＤ"_s);
}

// The expected bytes are the entry without its name part, ended by CR: `ABC01234 ( 山田 ) ` goes out
// as `ABC01234\r`.
void TestAdd::sendPutsBytesOnLine_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<int>("row");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("ID with a name") << 1 << u"button"_s << 0 << "ABC01234\r"_ba;
  QTest::newRow("ID by double click") << 1 << u"double click"_s << 1 << "XYZ98765\r"_ba;
  QTest::newRow("address with a name") << 0 << u"button"_s << 0 << "taro@example.jp\r"_ba;
  QTest::newRow("address by double click") << 0 << u"double click"_s << 1 << "hanako@example.jp\r"_ba;
}

void TestAdd::sendPutsBytesOnLine() {
  QFETCH(int, tab);
  QFETCH(QString, trigger);
  QFETCH(int, row);
  QFETCH(QByteArray, bytes);
  Rig rig;
  rig.open();
  rig.tabs()->setCurrentIndex(tab);

  rig.send(tab, trigger, row);

  // The whole record is compared, so an entry sent twice, say by both the first click and the
  // double click, fails here.
  QCOMPARE(rig.rc.written(), bytes);
  QVERIFY(!rig.dialogs.count());
  QVERIFY(rig.window->isVisible());
  QVERIFY(rig.writes.isEmpty());
  // Sending clears the selection, so pressing the button again needs a new choice.
  QCOMPARE(rig.selectedRow(tab), -1);
}

void TestAdd::disabledSendsNothing() {
  Rig rig;
  rig.open(false);
  // Tab 0 comes last on purpose: the loop leaves the address tab in front with row 1 selected, and
  // the steps after it depend on both.
  for (int tab : {1, 0}) {
    rig.tabs()->setCurrentIndex(tab);
    rig.send(tab, u"double click"_s, 0);
    rig.send(tab, u"button"_s, 1);
  }
  QVERIFY(rig.rc.written().isEmpty());
  QVERIFY(!rig.dialogs.count());

  // Adding and moving still work with sending off. The new address goes in at row 0 and pushes the
  // selected hanako entry from row 1 to row 2; moving up then brings it back to row 1, above taro.
  rig.idBox()->setText(u"new@example.jp"_s);
  QTest::mouseClick(rig.button(u"SSCommand7"_s), Qt::LeftButton);
  QTest::mouseClick(rig.button(u"SSCommand9"_s), Qt::LeftButton);
  QTest::mouseClick(rig.button(u"SSCommand1"_s), Qt::LeftButton);
  QCOMPARE(rig.writes.size(), 1);
  QCOMPARE(rig.writes.first().first,
           (QStringList{u"new@example.jp"_s, u"hanako@example.jp"_s, u"taro@example.jp ( 太郎 ) "_s}));
  QCOMPARE(rig.writes.first().second, kIds);
}

// The send buttons have a message each, while delete, move up and move down share one on both
// tabs. The last row has a name typed but no ID.
void TestAdd::refusals_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("name");  // typed into the name box
  QTest::addColumn<QString>("message");
  const QString noEntry = u"ＩＤまたはアドレスが選択されていません"_s;
  QTest::newRow("E-Mail send") << 0 << u"SSCommand2"_s << QString() << u"アドレスが選択されていません"_s;
  QTest::newRow("NIFTY send") << 1 << u"SSCommand3"_s << QString() << u"ＩＤが選択されていません"_s;
  for (int tab : {0, 1})
    for (const char* b : {"SSCommand8", "SSCommand9", "SSCommand10"})
      QTest::addRow("%s on tab %d", b, tab) << tab << QString::fromLatin1(b) << QString() << noEntry;
  QTest::newRow("name without ID") << 1 << u"SSCommand7"_s << u"山田"_s
                                   << u"ＩＤまたはアドレスが入力されていません"_s;
}

// Nothing is clicked in the lists first, so the buttons meet an empty selection. A refusal must
// leave both lists, the typed name and the line untouched.
void TestAdd::refusals() {
  QFETCH(int, tab);
  QFETCH(QString, button);
  QFETCH(QString, name);
  QFETCH(QString, message);
  Rig rig;
  rig.open();
  rig.tabs()->setCurrentIndex(tab);
  rig.nameBox()->setText(name);

  QTest::mouseClick(rig.button(button), Qt::LeftButton);

  // value(0) gives an empty record when no message appeared, so the failure text can be built in
  // that case too.
  QVERIFY2(rig.messageWas(message), qPrintable(rig.dialogs.records().value(0).text));
  QCOMPARE(rig.items(0), kAddresses);
  QCOMPARE(rig.items(1), kIds);
  QCOMPARE(rig.nameBox()->text(), name);
  QVERIFY(rig.rc.written().isEmpty());
}

// A name is wrapped as ` ( 次郎 ) ` with its trailing space; without a name the entry is the bare
// ID.
void TestAdd::addGoesToFrontTab_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("entry");
  QTest::newRow("E-Mail with a name") << 0 << u"次郎"_s << u"new@example.jp ( 次郎 ) "_s;
  QTest::newRow("NIFTY without a name") << 1 << QString() << u"new@example.jp"_s;
}

void TestAdd::addGoesToFrontTab() {
  QFETCH(int, tab);
  QFETCH(QString, name);
  QFETCH(QString, entry);
  Rig rig;
  rig.open();
  rig.tabs()->setCurrentIndex(tab);
  rig.idBox()->setText(u"new@example.jp"_s);
  rig.nameBox()->setText(name);

  QTest::mouseClick(rig.button(u"SSCommand7"_s), Qt::LeftButton);

  // The new entry comes first in the list of the tab in front, and `1 - tab` picks the other list,
  // which must not change.
  QCOMPARE(rig.items(tab), QStringList{entry} + (tab == 0 ? kAddresses : kIds));
  QCOMPARE(rig.items(1 - tab), tab == 0 ? kIds : kAddresses);
  QVERIFY(rig.idBox()->text().isEmpty() && rig.nameBox()->text().isEmpty());
}

void TestAdd::rightButtonCopiesId() {
  Rig rig;
  rig.open();
  rig.tabs()->setCurrentIndex(0);
  // Row 0 is selected with the left button and row 1 is then clicked with the right one. The copy
  // comes from the selected row 0, not from the row under the pointer, and leaves out the name in
  // parentheses.
  rig.clickItem(0, 0);
  rig.idBox()->setText(u"typing"_s);
  rig.nameBox()->setText(u"名前"_s);

  rig.clickItem(0, 1, Qt::RightButton);

  QCOMPARE(rig.idBox()->text(), u"taro@example.jp"_s);
  QCOMPARE(rig.nameBox()->text(), u"名前"_s);
  QCOMPARE(rig.selectedRow(0), 0);
  // The other list's selection is its own: nothing selected there, so nothing copied.
  rig.tabs()->setCurrentIndex(1);
  rig.clickItem(1, 0, Qt::RightButton);
  // The box is empty by now and no longer holds the address copied on the first tab.
  QCOMPARE(rig.idBox()->text(), QString());
  QCOMPARE(rig.selectedRow(1), -1);
}

void TestAdd::defaultButtonFollowsFocus() {
  Rig rig;
  rig.open();
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  QPushButton* addresses = rig.button(u"SSCommand2"_s);
  QPushButton* ids = rig.button(u"SSCommand3"_s);
  QPushButton* add = rig.button(u"SSCommand7"_s);

  rig.tabs()->setCurrentIndex(0);
  rig.list(0)->setFocus();
  // The default button goes with the focused control: the list's own send button here, the add
  // button once a text box has the focus.
  QVERIFY(addresses->isDefault() && !ids->isDefault() && !add->isDefault());
  rig.nameBox()->setFocus();
  QVERIFY(add->isDefault() && !addresses->isDefault());
  rig.tabs()->setCurrentIndex(1);
  rig.list(1)->setFocus();
  QVERIFY(ids->isDefault() && !add->isDefault());

  // Enter on the list sends the selected ID.
  rig.clickItem(1, 1);
  QTest::keyClick(rig.list(1), Qt::Key_Return);
  QCOMPARE(rig.rc.written(), "XYZ98765\r"_ba);
}

// Adds without choosing a tab, so the entry lands among the IDs, whose tab is in front on opening.
// The window is closed directly here, not by its button, and must still write exactly once, with
// the empty address list included.
void TestAdd::closeWritesBothLists() {
  Rig rig;
  rig.open(true, {}, {});
  rig.idBox()->setText(u"ABC01234"_s);
  QTest::mouseClick(rig.button(u"SSCommand7"_s), Qt::LeftButton);
  rig.window->close();

  QCOMPARE(rig.writes.size(), 1);
  QCOMPARE(rig.writes.first().first, QStringList{});
  QCOMPARE(rig.writes.first().second, QStringList{u"ABC01234"_s});
}

QUORRIN_TEST(TestAdd);
#include "tst_add.moc"
