/*
 * Drives the windows Gogo and RegisteredCommands with simulated mouse and key input, then checks
 * the bytes put on the line, the messages raised and the list handed back. Most tests take a kind,
 * "Gogo" or "Comm", so that one body covers both windows; Names turns a role such as send into
 * that window's object name. Rig holds the recorded line, the scripted dialogs and the
 * write-backs, and builds the window on top of them. A test opens the rig, waits for activation
 * where focus matters, acts, and then reads what the rig has collected.
 */
#include "commands/gogo.h"
#include "commands/registered_commands.h"
#include "common/find_control.h"
#include "common/recorded_comm.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "platform/window_placement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// messageWas compares this title exactly, so the full-width letters and the full-width space
// count.
const QString kTitle = u"Ｑｕｏｒｒｉｎ　ＥＲＲＯＲ"_s;

// The controls of the two windows by their roles.
struct Names {
  QString list, send, add, remove, up, down;
};

// The same object name can stand for different roles: Command3 sends in Gogo but moves down in the
// other window. A kind other than "Gogo" falls through to the second set, and Rig::open branches
// the same way, so the two must stay in step.
Names namesOf(const QString& window) {
  if (window == u"Gogo"_s)
    return {u"List1"_s, u"Command3"_s, u"Command1"_s, u"Command2"_s, u"Command4"_s, u"Command5"_s};
  // The values follow the order of the fields in Names, up before down, which is why Command4
  // comes before Command3 here.
  return {u"List2"_s, u"Command7"_s, u"Command1"_s, u"Command2"_s, u"Command4"_s, u"Command3"_s};
}

// A window of either kind on a recording line, with every write-back kept.
struct Rig {
  RecordedComm rc;
  ScriptedDialogs dialogs;
  QList<QStringList> writes;
  // Declared after the line, the dialogs and the list of writes because it is built on them:
  // members are destroyed in reverse order, so the window goes first.
  std::unique_ptr<QDialog> window;
  Names names;

  // Must run before the other helpers, which reach the controls through window and names. Both
  // stay empty until then.
  void open(const QString& kind, const QStringList& stored, bool sendEnabled = true) {
    names = namesOf(kind);
    // Captures this, so the rig has to stay at its address while the window lives. The tests keep
    // it as a local variable.
    auto writeBack = [this](const QStringList& s) { writes << s; };
    if (kind == u"Gogo"_s) {
      window = std::make_unique<Gogo>(stored, writeBack, rc.comm, dialogs, sendEnabled);
    } else {
      window = std::make_unique<RegisteredCommands>(stored, writeBack, rc.comm, dialogs, sendEnabled);
    }
    window->show();
    // This only asks for activation, which may arrive later. Tests that depend on focus or keys
    // therefore call qWaitForWindowActive after open.
    window->activateWindow();
  }

  template <typename T = QWidget>
  T* child(const QString& name) const {
    return findControl<T>(window.get(), name);
  }
  QListWidget* list() const { return child<QListWidget>(names.list); }
  QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
  QLineEdit* commandBox() const { return child<QLineEdit>(u"Text1"_s); }
  QLineEdit* commentBox() const { return child<QLineEdit>(u"Text2"_s); }
  QStringList items() const {
    QStringList texts;
    for (int i = 0; i < list()->count(); ++i) texts << list()->item(i)->text();
    return texts;
  }
  // Asks for the selected items and not for the current row, because in Qt an item can be current
  // without being selected. Returns -1 when nothing is selected.
  int selectedRow() const {
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    return selected.isEmpty() ? -1 : list()->row(selected.first());
  }
  // The rectangle is in viewport coordinates, so clicks at this point must go to the viewport and
  // not to the list widget itself.
  QPoint itemCentre(int row) const { return list()->visualItemRect(list()->item(row)).center(); }
  void clickItem(int row, Qt::MouseButton b = Qt::LeftButton) const {
    QTest::mouseClick(list()->viewport(), b, {}, itemCentre(row));
  }
  // A double click comes after the press and release of its first click.
  void doubleClickItem(int row) const {
    clickItem(row);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, itemCentre(row));
  }
  // The send by its three ways: the button, a double click on the item, Enter on the list.
  void send(const QString& trigger, int row) const {
    // This way needs no separate selecting click, since doubleClickItem starts with one. The other
    // two ways select the row first and then trigger the send.
    if (trigger == u"double click"_s) return doubleClickItem(row);
    clickItem(row);
    if (trigger == u"enter"_s) {
      // With the focus on the list the send button is the default one, as
      // defaultButtonFollowsFocus checks, so Return here stands for sending and not for adding.
      list()->setFocus();
      QTest::keyClick(list(), Qt::Key_Return);
    } else {
      QTest::mouseClick(button(names.send), Qt::LeftButton);
    }
  }
  bool messageWas(const QString& text) const {
    // Exactly one dialog must have been raised in the whole life of the rig. The check also keeps
    // first() off an empty list, and a second message fails the test even if the first was right.
    if (dialogs.count() != 1) return false;
    const ScriptedDialogs::Record& r = dialogs.records().first();
    return r.kind == ScriptedDialogs::Record::Kind::Message && r.icon == Dialogs::Icon::Exclamation &&
           r.title == kTitle && r.text == text && r.buttons == Dialogs::Buttons::Ok;
  }
};

// Builds CMD1 to CMD50, a list that is exactly full, so that the next add is the 51st item and has
// to be refused.
QStringList fifty() {
  QStringList items;
  for (int i = 1; i <= 50; ++i) items << u"CMD%1"_s.arg(i);
  return items;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// a table, and the slot of the same name without the ending then runs once per row. The names must
// match exactly, or the test finds no data to fetch.
class TestListWindows : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window_data();
  void window();
  void sendPutsBytesOnLine_data();
  void sendPutsBytesOnLine();
  void disabledSendSendsNothing_data();
  void disabledSendSendsNothing();
  void registeredSendDeselects();
  void arrowKeysSelect_data();
  void arrowKeysSelect();
  void doubleClickBelowItems_data();
  void doubleClickBelowItems();
  void doubleClickBelowItemsKeepsTheSelection_data();
  void doubleClickBelowItemsKeepsTheSelection();
  void refusals_data();
  void refusals();
  void mouseOnList_data();
  void mouseOnList();
  void defaultButtonFollowsFocus_data();
  void defaultButtonFollowsFocus();
  void closeWritesBack_data();
  void closeWritesBack();
};

void TestListWindows::window_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("title");
  // The QSize carries twips and not pixels, and window() converts it with twipsSize. At 15 twips
  // to the pixel, a width of 5904 is 393.6 px.
  QTest::addColumn<QSize>("twips");
  QTest::addColumn<QStringList>("controls");  // name=caption, in tab order; "-" for no caption
  QTest::newRow("GO") << u"Gogo"_s << u"ＧＯコマンド"_s << QSize(5904, 7308)
                      << QStringList{u"List1=-"_s,       u"Command3=送信"_s,   u"Command1=追加"_s,
                                     u"Command2=削除"_s, u"Command4=上移動"_s, u"Command5=下移動"_s,
                                     u"Text1=-"_s,       u"Text2=-"_s,         u"Command6=閉じる"_s};
  QTest::newRow("registered") << u"Comm"_s << u"登録コマンド"_s << QSize(5028, 6936)
                              << QStringList{u"List2=-"_s,        u"Command7=送信"_s,   u"Command1=追加"_s,
                                             u"Command2=削除"_s,  u"Command3=下移動"_s, u"Command4=上移動"_s,
                                             u"Text1=-"_s,        u"Text2=-"_s,         u"Command6=閉じる"_s,
                                             u"Check1=改行あり"_s};
}

void TestListWindows::window() {
  QFETCH(QString, kind);
  QFETCH(QString, title);
  QFETCH(QSize, twips);
  QFETCH(QStringList, controls);
  Rig rig;
  // An empty list with sending switched off: the send button must be disabled and still be the
  // default button.
  rig.open(kind, {}, false);
  QDialog& w = *rig.window;
  QVERIFY(QTest::qWaitForWindowActive(&w));

  QCOMPARE(w.objectName(), kind);
  QCOMPARE(w.windowTitle(), title);
  QVERIFY(w.isModal());
  QCOMPARE(w.size(), twipsSize(twips.width(), twips.height()));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  QCOMPARE(w.minimumSize(), w.maximumSize());
  QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(!rig.button(rig.names.send)->isEnabled());
  QVERIFY(rig.list()->hasFocus());
  QVERIFY(rig.button(rig.names.send)->isDefault());
  // The check box belongs to the registered commands window alone, so it is looked up for that
  // kind only.
  if (kind == u"Comm"_s) QVERIFY(!rig.child<QCheckBox>(u"Check1"_s)->isChecked());

  QStringList order;
  for (const QString& control : controls) {
    const QString name = control.section(u'=', 0, 0);
    // Takes everything after the first equals sign: "Command3=送信" gives the name Command3 and the
    // caption 送信.
    const QString caption = control.section(u'=', 1);
    QWidget* c = rig.child(name);
    // Lists and line edits fail this cast, so their "-" is not compared. A check box is an
    // abstract button too, so the caption of Check1 is checked here.
    if (auto* b = qobject_cast<QAbstractButton*>(c)) QCOMPARE(b->text(), caption);
    order << name;
  }
  for (QWidget* box : {rig.child(rig.names.list), rig.child(u"Text1"_s), rig.child(u"Text2"_s)}) {
    QCOMPARE(box->font().family(), u"ＭＳ Ｐゴシック"_s);
    QCOMPARE(box->font().pointSizeF(), 10.2);
  }
  auto* edit = qobject_cast<QGroupBox*>(rig.button(rig.names.add)->parentWidget());
  // The cast gives null when the parent of the add button is no group box. Stopping here keeps the
  // lines below from using a null pointer.
  QVERIFY(edit);
  QCOMPARE(edit->title(), u"編集"_s);
  QCOMPARE(rig.commandBox()->parentWidget(), edit);
  const QList<QLabel*> labels = edit->findChildren<QLabel*>();
  QStringList labelTexts;
  for (const QLabel* l : labels) labelTexts << l->text();
  // Compares the whole list, so an extra label in the group fails the test as much as a wrong text
  // or a changed order.
  QCOMPARE(labelTexts, (QStringList{u"追加コマンド"_s, u"（コメント）"_s}));
  // The move buttons stand in the row in the opposite order in the two windows.
  const bool upFirst = rig.button(rig.names.up)->x() < rig.button(rig.names.down)->x();
  QCOMPARE(upFirst, kind == u"Gogo"_s);

  QStringList chain;
  QWidget* c = rig.child(order.first());
  // The focus chain is a ring that also passes through widgets not listed in the table, which are
  // skipped. Without the guard, a control missing from the ring would keep the walk going round
  // for ever. With it the loop ends after 100 steps and the comparison below fails.
  for (int guard = 0; c && guard < 100 && chain.size() < order.size(); ++guard, c = c->nextInFocusChain())
    if (order.contains(c->objectName()) && !chain.contains(c->objectName())) chain << c->objectName();
  QCOMPARE(chain, order);
}

void TestListWindows::sendPutsBytesOnLine_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("lineEnd");  // 改行あり
  QTest::addColumn<QByteArray>("bytes");

  // Of the stored "FCMD ( パソコン ) " only the command goes out, behind "Go " and followed by a CR.
  // The lineEnd column stays false for this window because it has no such check box.
  QTest::newRow("GO with comment by button") << u"Gogo"_s << u"button"_s << 0 << false << "Go FCMD\r"_ba;
  QTest::newRow("GO without comment by double click")
      << u"Gogo"_s << u"double click"_s << 1 << false << "Go PCVAN\r"_ba;
  // The literal is split after \x8c because a hex escape takes in every hex digit that follows,
  // and the next byte is the letter f. Joined, it would be read as one escape, \x8cf.
  QTest::newRow("GO by Enter") << u"Gogo"_s << u"enter"_s << 2 << false
                               << "Go \x8c"
                                  "f\x8e\xa6\x94\xc2\r"_ba;
  // Here the CR depends on the check box: the same row gives "MES" without it and "MES\r" in the
  // next case.
  QTest::newRow("registered without line end") << u"Comm"_s << u"button"_s << 0 << false << "MES"_ba;
  QTest::newRow("registered with line end") << u"Comm"_s << u"button"_s << 0 << true << "MES\r"_ba;
  QTest::newRow("registered double click") << u"Comm"_s << u"double click"_s << 2 << true
                                           << "\x8c"
                                              "f\x8e\xa6\x94\xc2\r"_ba;
  // The stored text is "RD ( 3 ( x ) ", with two opening brackets. The expected "RD" shows that
  // the command ends at the first " ( " and not at the last.
  QTest::newRow("registered by Enter") << u"Comm"_s << u"enter"_s << 1 << false << "RD"_ba;
}

void TestListWindows::sendPutsBytesOnLine() {
  QFETCH(QString, kind);
  QFETCH(QString, trigger);
  QFETCH(int, row);
  QFETCH(bool, lineEnd);
  QFETCH(QByteArray, bytes);
  const QStringList stored = kind == u"Gogo"_s
                                 ? QStringList{u"FCMD ( パソコン ) "_s, u"PCVAN"_s, u"掲示板"_s}
                                 : QStringList{u"MES ( 見出し ) "_s, u"RD ( 3 ( x ) "_s, u"掲示板"_s};
  Rig rig;
  rig.open(kind, stored);
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  // Must come before the send, which reads the state of the box. Only rows of the registered
  // commands window set lineEnd.
  if (lineEnd) rig.child<QCheckBox>(u"Check1"_s)->setChecked(true);

  rig.send(trigger, row);

  QCOMPARE(rig.rc.written(), bytes);
  QVERIFY(!rig.dialogs.count());
  // A send ends the GO window, which hands its list back once, without the "Go " that its items
  // show. The other window stays open for further sends: nothing is written back yet, the
  // selection is cleared and the check box keeps its state.
  if (kind == u"Gogo"_s) {
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(rig.writes, QList<QStringList>{stored});
  } else {
    QVERIFY(rig.window->isVisible());
    QVERIFY(rig.writes.isEmpty());
    QCOMPARE(rig.selectedRow(), -1);
    QCOMPARE(rig.child<QCheckBox>(u"Check1"_s)->isChecked(), lineEnd);
  }
}

void TestListWindows::disabledSendSendsNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("trigger");
  // Crosses the two windows with the three ways of sending, six rows in all, each named after its
  // pair, such as "Gogo enter".
  for (const QString& kind : {u"Gogo"_s, u"Comm"_s})
    for (const QString& trigger : {u"button"_s, u"double click"_s, u"enter"_s})
      QTest::addRow("%s %s", qPrintable(kind), qPrintable(trigger)) << kind << trigger;
}

void TestListWindows::disabledSendSendsNothing() {
  QFETCH(QString, kind);
  QFETCH(QString, trigger);
  Rig rig;
  rig.open(kind, {u"A"_s, u"B"_s}, false);
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));

  rig.send(trigger, 1);

  QVERIFY(rig.rc.written().isEmpty());
  QVERIFY(!rig.dialogs.count());
  QVERIFY(rig.window->isVisible());
  // The click still selects the row although nothing is sent, and the move below relies on that
  // selection.
  QCOMPARE(rig.selectedRow(), 1);
  // Editing goes on offline.
  QTest::mouseClick(rig.button(rig.names.up), Qt::LeftButton);
  rig.commandBox()->setText(u"C"_s);
  QTest::mouseClick(rig.button(rig.names.add), Qt::LeftButton);
  QCOMPARE(rig.items().size(), 3);
  // Traced: A, B with B selected becomes B, A after the move up, and C goes in at the top, giving
  // C, B, A. Row 2 is therefore A, shown with "Go " in the GO window. Had the move failed, B would
  // be there.
  QCOMPARE(rig.items().at(2), kind == u"Gogo"_s ? u"Go A"_s : u"A"_s);
  QVERIFY(!rig.dialogs.count());
}

void TestListWindows::registeredSendDeselects() {
  Rig rig;
  rig.open(u"Comm"_s, {u"MES"_s});
  rig.clickItem(0);
  QTest::mouseClick(rig.button(rig.names.send), Qt::LeftButton);
  // The first send cleared the selection, so the second click has nothing to send and raises the
  // message. The bytes must appear once only.
  QTest::mouseClick(rig.button(rig.names.send), Qt::LeftButton);

  QCOMPARE(rig.rc.written(), "MES"_ba);
  QVERIFY(rig.messageWas(u"コマンドが選択されていません"_s));
}

void TestListWindows::arrowKeysSelect_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QByteArray>("bytes");  // sent by the Enter that follows

  const QList<int> down{Qt::Key_Down};
  QTest::newRow("GO Down selects the first") << u"Gogo"_s << down << "Go A\r"_ba;
  // With nothing selected yet, Up enters the list from the bottom: of A, B and C, one press gives
  // C and two give B.
  QTest::newRow("GO Up selects the last") << u"Gogo"_s << QList<int>{Qt::Key_Up} << "Go C\r"_ba;
  QTest::newRow("registered Down Down selects the second")
      << u"Comm"_s << QList<int>{Qt::Key_Down, Qt::Key_Down} << "B"_ba;
  QTest::newRow("registered Up Up selects the one above the last")
      << u"Comm"_s << QList<int>{Qt::Key_Up, Qt::Key_Up} << "B"_ba;
}

void TestListWindows::arrowKeysSelect() {
  QFETCH(QString, kind);
  QFETCH(QList<int>, keys);
  QFETCH(QByteArray, bytes);
  Rig rig;
  rig.open(kind, {u"A"_s, u"B"_s, u"C"_s});
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  QVERIFY(rig.list()->hasFocus());

  for (int key : keys) QTest::keyClick(rig.list(), Qt::Key(key));
  QTest::keyClick(rig.list(), Qt::Key_Return);

  // The value(0) call gives an empty record when no dialog was raised, where first() would need a
  // list with at least one entry.
  QVERIFY2(!rig.dialogs.count(), qPrintable(rig.dialogs.records().value(0).text));
  QCOMPARE(rig.rc.written(), bytes);
  if (kind == u"Comm"_s) {
    // After a send nothing is selected again, so Down starts from the top.
    QTest::keyClick(rig.list(), Qt::Key_Down);
    // The row sent was B, at index 1. Had the list kept it as the current row, Down would have
    // gone on to index 2, so 0 shows that the position was reset along with the selection.
    QCOMPARE(rig.selectedRow(), 0);
  }
}

void TestListWindows::doubleClickBelowItems_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("sendEnabled");
  QTest::addColumn<QString>("message");  // empty for none
  QTest::newRow("GO") << u"Gogo"_s << true << u"ＧＯコマンドが選択されていません"_s;
  QTest::newRow("registered") << u"Comm"_s << true << u"コマンドが選択されていません"_s;
  QTest::newRow("offline stays quiet") << u"Comm"_s << false << QString();
}

void TestListWindows::doubleClickBelowItems() {
  QFETCH(QString, kind);
  QFETCH(bool, sendEnabled);
  QFETCH(QString, message);
  Rig rig;
  rig.open(kind, {u"A"_s}, sendEnabled);
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  // Four pixels above the bottom edge of the viewport. With a single item this should be free
  // space, and the next line makes sure of it, or else the test would be clicking on the item.
  const QPoint below(rig.itemCentre(0).x(), rig.list()->viewport()->height() - 4);
  QVERIFY(!rig.list()->indexAt(below).isValid());

  QTest::mouseClick(rig.list()->viewport(), Qt::LeftButton, {}, below);
  QTest::mouseDClick(rig.list()->viewport(), Qt::LeftButton, {}, below);

  if (message.isEmpty()) {
    QVERIFY(!rig.dialogs.count());
  } else {
    // Since messageWas wants exactly one dialog, this also shows that the single click before the
    // double click raised none.
    QVERIFY2(rig.messageWas(message), qPrintable(rig.dialogs.records().value(0).text));
  }
  QVERIFY(rig.rc.written().isEmpty());
  QVERIFY(rig.window->isVisible());
}

// With an item selected, a double click below the items leaves it selected
// and does what a double click on it does.
void TestListWindows::doubleClickBelowItemsKeepsTheSelection_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("sendEnabled");
  QTest::newRow("GO") << u"Gogo"_s << true;
  QTest::newRow("registered") << u"Comm"_s << true;
  QTest::newRow("offline") << u"Comm"_s << false;
}

void TestListWindows::doubleClickBelowItemsKeepsTheSelection() {
  QFETCH(QString, kind);
  QFETCH(bool, sendEnabled);
  const QStringList stored{u"A"_s, u"B ( メモ )"_s, u"C"_s};
  // The first rig sets the standard: whatever a double click on row 1 does there is what the
  // second rig must do for a double click on free space.
  Rig onItem;
  onItem.open(kind, stored, sendEnabled);
  QVERIFY(QTest::qWaitForWindowActive(onItem.window.get()));
  onItem.doubleClickItem(1);

  Rig below;
  below.open(kind, stored, sendEnabled);
  QVERIFY(QTest::qWaitForWindowActive(below.window.get()));
  below.clickItem(1);
  const QPoint empty(below.itemCentre(0).x(), below.list()->viewport()->height() - 4);
  QVERIFY(!below.list()->indexAt(empty).isValid());
  QTest::mouseClick(below.list()->viewport(), Qt::LeftButton, {}, empty);
  QCOMPARE(below.selectedRow(), 1);
  QTest::mouseDClick(below.list()->viewport(), Qt::LeftButton, {}, empty);

  QVERIFY2(!below.dialogs.count(), qPrintable(below.dialogs.records().value(0).text));
  QCOMPARE(below.rc.written(), onItem.rc.written());
  // Guards the comparison above, which would also hold if neither window had sent anything. Bytes
  // must be there exactly when sending is enabled.
  QCOMPARE(below.rc.written().isEmpty(), !sendEnabled);
  QCOMPARE(below.window->isVisible(), onItem.window->isVisible());
  // A GO window that has sent is closed, so the selection is compared only where the window stays
  // open.
  if (below.window->isVisible()) QCOMPARE(below.selectedRow(), onItem.selectedRow());
}

void TestListWindows::refusals_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("comment");
  QTest::addColumn<QString>("button");  // a role of Names
  QTest::addColumn<QString>("message");

  const QStringList two{u"A"_s, u"B"_s};
  const QString noGo = u"ＧＯコマンドが選択されていません"_s;
  const QString noCommand = u"コマンドが選択されていません"_s;
  // Each role gives one row per window, eight in all. The two windows word the message
  // differently, hence noGo and noCommand.
  for (const char* role : {"send", "remove", "up", "down"}) {
    QTest::addRow("GO %s without selection", role)
        << u"Gogo"_s << two << QString() << QString() << QString::fromLatin1(role) << noGo;
    QTest::addRow("registered %s without selection", role)
        << u"Comm"_s << two << QString() << QString() << QString::fromLatin1(role) << noCommand;
  }
  QTest::newRow("GO send in an empty list")
      << u"Gogo"_s << QStringList{} << QString() << QString() << u"send"_s << noGo;
  for (const QString& kind : {u"Gogo"_s, u"Comm"_s}) {
    QTest::addRow("%s comment without command", qPrintable(kind))
        << kind << two << QString() << u"メモ"_s << u"add"_s << u"追加コマンドが入力されていません"_s;
    QTest::addRow("%s a 51st item", qPrintable(kind))
        << kind << fifty() << u"NEW"_s << QString() << u"add"_s
        << u"登録できるのは 50 件までです。\n不要なものを削除してから追加してください。"_s;
  }
  QTest::newRow("registered double quote")
      << u"Comm"_s << two << u"a\"b"_s << QString() << u"add"_s
      << u"「追加コマンド」に \"（ダブルクォート）は使えません。\n設定ファイルに保存できないため、取り除いてください。"_s;
}

void TestListWindows::refusals() {
  QFETCH(QString, kind);
  QFETCH(QStringList, stored);
  QFETCH(QString, command);
  QFETCH(QString, comment);
  QFETCH(QString, button);
  QFETCH(QString, message);
  Rig rig;
  rig.open(kind, stored);
  // Takes the items as shown, not the stored list, because the GO window puts "Go " in front of
  // them.
  const QStringList before = rig.items();
  rig.commandBox()->setText(command);
  rig.commentBox()->setText(comment);
  // Translates the role into this window's object name. A role that is none of the four falls
  // through to the add button, so a misspelt one in the table would test adding.
  const QString name = button == u"send"_s     ? rig.names.send
                       : button == u"remove"_s ? rig.names.remove
                       : button == u"up"_s     ? rig.names.up
                       : button == u"down"_s   ? rig.names.down
                                               : rig.names.add;

  QTest::mouseClick(rig.button(name), Qt::LeftButton);

  QVERIFY2(rig.messageWas(message), qPrintable(rig.dialogs.records().value(0).text));
  // A refusal leaves everything as it was: the items, both boxes with what the user typed, the
  // line and the open window. A successful add, by contrast, empties the command box.
  QCOMPARE(rig.items(), before);
  QCOMPARE(rig.commandBox()->text(), command);
  QCOMPARE(rig.commentBox()->text(), comment);
  QVERIFY(rig.rc.written().isEmpty());
  QVERIFY(rig.window->isVisible());
}

void TestListWindows::mouseOnList_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("selected");  // before the click
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("clicked");
  QTest::addColumn<QString>("command");  // in the command box after
  QTest::addColumn<int>("selectedAfter");

  // The columns are declared as int, and Qt Test wants the streamed type to match the column, so
  // the button values are converted to int before they go into a row.
  const int left = Qt::LeftButton;
  const int right = Qt::RightButton;
  // Row 1 is selected and row 0 is clicked, yet the text comes from row 1. It arrives without the
  // "Go " shown in the list and with both trailing blanks of the stored "PCVAN  ".
  QTest::newRow("GO right copies the selected, not the clicked")
      << u"Gogo"_s << 1 << right << 0 << u"PCVAN  "_s << 1;
  QTest::newRow("GO right on the selected with comment") << u"Gogo"_s << 0 << right << 0 << u"FCMD"_s << 0;
  // Without a selection there is nothing to copy, and the box is emptied: the "typing" put there
  // by the test must be gone.
  QTest::newRow("GO right without selection") << u"Gogo"_s << -1 << right << 1 << QString() << -1;
  QTest::newRow("registered right copies up to the first \" ( \"")
      << u"Comm"_s << 1 << right << 0 << u"RD"_s << 1;
  QTest::newRow("registered right without selection") << u"Comm"_s << -1 << right << 0 << QString() << -1;
  QTest::newRow("left empties and selects") << u"Comm"_s << 0 << left << 1 << QString() << 1;
  QTest::newRow("middle empties and keeps the selection")
      << u"Gogo"_s << 0 << int(Qt::MiddleButton) << 1 << QString() << 0;
}

void TestListWindows::mouseOnList() {
  QFETCH(QString, kind);
  QFETCH(int, selected);
  QFETCH(int, button);
  QFETCH(int, clicked);
  QFETCH(QString, command);
  QFETCH(int, selectedAfter);
  const QStringList stored = kind == u"Gogo"_s ? QStringList{u"FCMD ( パソコン ) "_s, u"PCVAN  "_s}
                                               : QStringList{u"MES ( 見出し ) "_s, u"RD ( 3 ( x ) "_s};
  Rig rig;
  rig.open(kind, stored);
  if (selected >= 0) rig.clickItem(selected);
  // Filled after the selecting click, because a left click on the list empties the command box
  // itself.
  rig.commandBox()->setText(u"typing"_s);
  rig.commentBox()->setText(u"note"_s);

  rig.clickItem(clicked, Qt::MouseButton(button));

  QCOMPARE(rig.commandBox()->text(), command);
  QCOMPARE(rig.commentBox()->text(), u"note"_s);
  QCOMPARE(rig.selectedRow(), selectedAfter);
  QVERIFY(!rig.dialogs.count());
}

void TestListWindows::defaultButtonFollowsFocus_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("GO") << u"Gogo"_s;
  QTest::newRow("registered") << u"Comm"_s;
}

void TestListWindows::defaultButtonFollowsFocus() {
  QFETCH(QString, kind);
  Rig rig;
  rig.open(kind, {u"A"_s});
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  QPushButton* send = rig.button(rig.names.send);
  QPushButton* add = rig.button(rig.names.add);

  rig.commentBox()->setFocus();
  QVERIFY(add->isDefault() && !send->isDefault());
  rig.list()->setFocus();
  QVERIFY(send->isDefault() && !add->isDefault());
  rig.commandBox()->setFocus();
  QVERIFY(add->isDefault() && !send->isDefault());

  // Enter in the command box adds rather than sends.
  rig.clickItem(0);
  // An item is selected on purpose: if Return triggered the send button, "A" would go out on the
  // line and the check for no bytes would fail.
  rig.commandBox()->setFocus();
  QTest::keyClicks(rig.commandBox(), u"NEW"_s);
  QTest::keyClick(rig.commandBox(), Qt::Key_Return);
  QCOMPARE(rig.items().first(), kind == u"Gogo"_s ? u"Go NEW"_s : u"NEW"_s);
  // Emptied after a successful add, ready for the next command.
  QCOMPARE(rig.commandBox()->text(), QString());
  QVERIFY(rig.rc.written().isEmpty());
  QVERIFY(rig.window->isVisible());
}

void TestListWindows::closeWritesBack_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("how");
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QStringList>("written");
  QTest::addColumn<QStringList>("reopened");  // the items at the next opening

  const QStringList was{u"FCMD"_s};
  // The cut leaves 30 characters: 26 letters, the three of " ( ", and コ. The "Go " is not counted,
  // as it is shown in the list but not written, and at the next opening it stands in front of the
  // shortened text.
  QTest::newRow("GO cut to 30 by 閉じる")
      << u"Gogo"_s << u"閉じる"_s << was << QStringList{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コ"_s, u"FCMD"_s}
      << QStringList{u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コ"_s, u"Go FCMD"_s};
  QTest::newRow("registered kept whole by the close box")
      << u"Comm"_s << u"close box"_s << was
      << QStringList{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コメント ) "_s, u"FCMD"_s}
      << QStringList{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コメント ) "_s, u"FCMD"_s};
  QTest::newRow("GO empty stays empty")
      << u"Gogo"_s << u"close box"_s << QStringList{} << QStringList{} << QStringList{};
  QTest::newRow("registered unchanged") << u"Comm"_s << u"閉じる"_s << QStringList{u"A"_s, u"B"_s}
                                        << QStringList{u"A"_s, u"B"_s} << QStringList{u"A"_s, u"B"_s};
}

void TestListWindows::closeWritesBack() {
  QFETCH(QString, kind);
  QFETCH(QString, how);
  QFETCH(QStringList, stored);
  QFETCH(QStringList, written);
  QFETCH(QStringList, reopened);
  Rig rig;
  rig.open(kind, stored);
  // Rows whose written list differs from the stored one need an add first, and the texts below are
  // the ones those rows expect at the top of the list. The other rows close the window untouched.
  if (written != stored) {
    rig.commandBox()->setText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s);
    rig.commentBox()->setText(u"コメント"_s);
    QTest::mouseClick(rig.button(rig.names.add), Qt::LeftButton);
  }

  if (how == u"閉じる"_s) {
    QTest::mouseClick(rig.button(u"Command6"_s), Qt::LeftButton);
  } else {
    rig.window->close();
  }

  QVERIFY(!rig.window->isVisible());
  // Exactly one write-back per closing, also when nothing was changed or the list is empty.
  QCOMPARE(rig.writes, QList<QStringList>{written});
  Rig again;
  // Feeds the written list into a fresh window, so the test covers the round trip and not just the
  // call.
  again.open(kind, rig.writes.first());
  QCOMPARE(again.items(), reopened);
}

QUORRIN_TEST(TestListWindows);
#include "tst_list_windows.moc"
