/*
 * Checks the functions behind the program's command lists (GO, registered commands, address book
 * and IDs), which share their code and differ by a CommandListSpec. An item is one string holding
 * a command and, if there is one, a comment between " ( " and " ) ". The tests follow that string
 * from the input boxes to the list, into the settings and back, and out to the line or the
 * clipboard. Editing and sending work on a CommandList, its items plus a selected index with -1
 * for none, and report a refusal as a message, an empty one meaning success.
 */
#include "addressbook/add.h"
#include "commands/command_list.h"
#include "commands/gogo.h"
#include "commands/registered_commands.h"
#include "common/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Any name but the first two gives the registered list, "id" included, which is why sending()
// picks idListSpec() itself.
const CommandListSpec& specNamed(const QString& name) {
  if (name == u"go"_s) return goListSpec();
  if (name == u"address"_s) return addressListSpec();
  return registeredListSpec();
}

// The items "1" up to `count`. "0" is never among them, so the tests can add it as a new item that
// is easy to tell apart.
QStringList numbered(int count) {
  QStringList items;
  for (int i = 1; i <= count; ++i) items << QString::number(i);
  return items;
}

}  // namespace

class TestCommandList : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void itemForms_data();
  void itemForms();
  void commandPartOfStrangeItems_data();
  void commandPartOfStrangeItems();
  void storedLists();
  void editing_data();
  void editing();
  void refusedTexts_data();
  void refusedTexts();
  void sending_data();
  void sending();
};

// Each row follows one item through all its forms. Only the GO list has a prefix: it is shown and
// sent, but neither copied nor stored, and is put back at loading.
void TestCommandList::itemForms_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("comment");
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("part");      // what a send puts before the line end
  QTest::addColumn<QString>("copy");      // what the right button copies
  QTest::addColumn<QString>("stored");    // what the settings record keeps
  QTest::addColumn<QString>("reloaded");  // the item at the next opening

  QTest::newRow("GO without comment") << u"go"_s << u"FCMD"_s << QString() << u"Go FCMD"_s << u"Go FCMD"_s
                                      << u"FCMD"_s << u"FCMD"_s << u"Go FCMD"_s;
  // The closing part ends in a blank, which belongs to the item and is stored with it.
  QTest::newRow("GO with comment") << u"go"_s << u"FCMD"_s << u"パソコン"_s << u"Go FCMD ( パソコン ) "_s
                                   << u"Go FCMD"_s << u"FCMD"_s << u"FCMD ( パソコン ) "_s
                                   << u"Go FCMD ( パソコン ) "_s;
  // The GO list stores at most 30 characters, the prefix not counted: the 26 letters and "0123"
  // stay and "456789" goes. The item on screen keeps all 36 until the next opening.
  QTest::newRow("GO cut to 30 without comment")
      << u"go"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s << QString()
      << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s
      << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s
      << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s;
  // The limit applies to command and comment together and counts characters, not bytes: 26
  // letters, 3 for " ( " and 1 of the comment make 30. The command can still be sent whole after
  // reloading, as the opening " ( " survived.
  QTest::newRow("GO cut inside the comment loses the closing")
      << u"go"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s << u"コメント"_s
      << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コメント ) "_s << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s
      << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コ"_s
      << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ ( コ"_s;
  QTest::newRow("GO of exactly 30 is kept whole")
      << u"go"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s << QString() << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s
      << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s
      << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s << u"Go ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s;
  // 40 full-width letters, well over the GO list's 30, so a cut applied to the wrong list would
  // show.
  const QString longCommand = QString(40, u'Ａ');
  QTest::newRow("registered keeps any length")
      << u"registered"_s << longCommand << u"長いコメント"_s << longCommand + u" ( 長いコメント ) "_s
      << longCommand << longCommand << longCommand + u" ( 長いコメント ) "_s
      << longCommand + u" ( 長いコメント ) "_s;
  // The command ends at the first " ( " wherever that came from, so only "RD" is sent or copied.
  // The stored text is not touched and comes back complete.
  QTest::newRow("\" ( \" inside the command cuts the command")
      << u"registered"_s << u"RD ( 3"_s << u"memo"_s << u"RD ( 3 ( memo ) "_s << u"RD"_s << u"RD"_s
      << u"RD ( 3 ( memo ) "_s << u"RD ( 3 ( memo ) "_s;
  // The first " ( " is the one itemText() put in, so a second one further on has no effect on the
  // command.
  QTest::newRow("\" ( \" inside the comment changes nothing")
      << u"go"_s << u"PCVAN"_s << u"a ( b"_s << u"Go PCVAN ( a ( b ) "_s << u"Go PCVAN"_s << u"PCVAN"_s
      << u"PCVAN ( a ( b ) "_s << u"Go PCVAN ( a ( b ) "_s;
  // Leading and trailing blanks are part of the command; trimming at any step would change what is
  // sent.
  QTest::newRow("blanks are kept") << u"registered"_s << u" MES  "_s << QString() << u" MES  "_s
                                   << u" MES  "_s << u" MES  "_s << u" MES  "_s << u" MES  "_s;
  QTest::newRow("address with a name")
      << u"address"_s << u"ABC01234"_s << u"山田"_s << u"ABC01234 ( 山田 ) "_s << u"ABC01234"_s
      << u"ABC01234"_s << u"ABC01234 ( 山田 ) "_s << u"ABC01234 ( 山田 ) "_s;
}

void TestCommandList::itemForms() {
  QFETCH(QString, list);
  QFETCH(QString, command);
  QFETCH(QString, comment);
  QFETCH(QString, item);
  QFETCH(QString, part);
  QFETCH(QString, copy);
  QFETCH(QString, stored);
  QFETCH(QString, reloaded);
  const CommandListSpec& spec = specNamed(list);

  QCOMPARE(itemText(spec, command, comment), item);
  QCOMPARE(commandPart(item), part);
  QCOMPARE(copyPart(spec, item), copy);
  QCOMPARE(storedForm(spec, item), stored);
  // The braces make a list of one stored entry, as displayForms() works on whole lists.
  QCOMPARE(displayForms(spec, {stored}), QStringList{reloaded});
  // Reloading may have shortened the command, so the expected part is cut to the reloaded length.
  // In the row cut to 30, the 39 characters with "Go " come down to 33. In rows with a comment the
  // item is longer than its command and left() changes nothing.
  QCOMPARE(commandPart(reloaded), part.left(reloaded.size()));
}

// Only a half-width parenthesis with a blank on both sides ends the command. Anything close to it
// is part of the command and is sent as it stands.
void TestCommandList::commandPartOfStrangeItems_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("part");
  QTest::newRow("empty") << QString() << QString();
  // With the opening at position 0 nothing is left in front of it, so the command is empty.
  QTest::newRow("opening first") << u" ( x ) "_s << QString();
  QTest::newRow("parenthesis without blanks") << u"A (B) "_s << u"A (B) "_s;
  QTest::newRow("no blank after the parenthesis") << u"A (B"_s << u"A (B"_s;
  QTest::newRow("full-width parenthesis") << u"A （ B ） "_s << u"A （ B ） "_s;
  QTest::newRow("first of two") << u"A ( B ( C"_s << u"A"_s;
}

void TestCommandList::commandPartOfStrangeItems() {
  QFETCH(QString, item);
  QFETCH(QString, part);
  QCOMPARE(commandPart(item), part);
}

void TestCommandList::storedLists() {
  // The addresses are kept for the length of the loop, so these functions must return references
  // to lasting objects, not to temporaries.
  for (const CommandListSpec* spec : {&goListSpec(), &registeredListSpec(), &idListSpec()}) {
    QCOMPARE(displayForms(*spec, {}), QStringList{});
    QCOMPARE(storedForms(*spec, {}), QStringList{});
  }
  // The empty entry at the end must not be dropped: it shows as the bare prefix "Go " and is
  // stored as an empty text again, so number and order of the entries stay the same.
  const QStringList stored{u"FCMD"_s, u"PCVAN ( 雑談 ) "_s, QString()};
  QCOMPARE(displayForms(goListSpec(), stored),
           (QStringList{u"Go FCMD"_s, u"Go PCVAN ( 雑談 ) "_s, u"Go "_s}));
  QCOMPARE(storedForms(goListSpec(), displayForms(goListSpec(), stored)), stored);
  // Without a prefix or a cut, the stored and the shown form are the same text.
  QCOMPARE(displayForms(registeredListSpec(), stored), stored);
}

// Each row gives a list, one operation and the state expected after it. For a refusal, items and
// selection are expected exactly as they were.
void TestCommandList::editing_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("selected");
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QStringList>("texts");  // command and comment, for "add"
  QTest::addColumn<QStringList>("expectedItems");
  QTest::addColumn<int>("expectedSelected");
  QTest::addColumn<QString>("message");

  const QStringList abc{u"A"_s, u"B"_s, u"C"_s};
  // The wording for a missing selection depends on the list, while a missing command reads the
  // same in both lists tested here.
  const QString noCommand = u"追加コマンドが入力されていません"_s;
  const QString noSelection = u"コマンドが選択されていません"_s;
  const QString noGo = u"ＧＯコマンドが選択されていません"_s;
  const QString full = u"登録できるのは 50 件までです。\n不要なものを削除してから追加してください。"_s;

  QTest::newRow("add to an empty list")
      << u"registered"_s << QStringList{} << -1 << u"add"_s << QStringList{u"MAIL"_s, QString()}
      << QStringList{u"MAIL"_s} << -1 << QString();
  QTest::newRow("add with comment goes on top")
      << u"registered"_s << abc << -1 << u"add"_s << QStringList{u"MAIL"_s, u"メール"_s}
      << QStringList{u"MAIL ( メール ) "_s, u"A"_s, u"B"_s, u"C"_s} << -1 << QString();
  QTest::newRow("GO add puts the prefix in front")
      << u"go"_s << QStringList{u"Go A"_s} << -1 << u"add"_s << QStringList{u"FCMD"_s, u"c"_s}
      << QStringList{u"Go FCMD ( c ) "_s, u"Go A"_s} << -1 << QString();
  // A new item goes in at index 0 and moves the rest down by one, so the index has to go from 1 to
  // 2 to stay on "B".
  QTest::newRow("add keeps the selected item selected")
      << u"registered"_s << abc << 1 << u"add"_s << QStringList{u"Z"_s, QString()}
      << QStringList{u"Z"_s, u"A"_s, u"B"_s, u"C"_s} << 2 << QString();
  QTest::newRow("add a comment without a command")
      << u"registered"_s << abc << 0 << u"add"_s << QStringList{QString(), u"c"_s} << abc << 0 << noCommand;
  QTest::newRow("GO add without a command")
      << u"go"_s << QStringList{} << -1 << u"add"_s << QStringList{QString(), QString()} << QStringList{}
      << -1 << noCommand;
  // The limit from both sides: 49 items take one more and make 50, while the next row's 50 refuse
  // another and keep their selection.
  QTest::newRow("add the 50th") << u"registered"_s << numbered(49) << -1 << u"add"_s
                                << QStringList{u"0"_s, QString()} << QStringList{u"0"_s} + numbered(49) << -1
                                << QString();
  QTest::newRow("add a 51st") << u"registered"_s << numbered(50) << 3 << u"add"_s
                              << QStringList{u"0"_s, QString()} << numbered(50) << 3 << full;
  // Both reasons to refuse hold here, and the missing command is reported first. Nobody is told to
  // delete items for an entry that could not be added anyway.
  QTest::newRow("empty command before a full list")
      << u"go"_s << numbered(50) << -1 << u"add"_s << QStringList{QString(), QString()} << numbered(50) << -1
      << noCommand;

  // Deleting clears the selection instead of passing it to a neighbour, so a second press cannot
  // remove another item.
  QTest::newRow("delete the selected") << u"registered"_s << abc << 1 << u"delete"_s << QStringList{}
                                       << QStringList{u"A"_s, u"C"_s} << -1 << QString();
  QTest::newRow("delete the last one") << u"registered"_s << QStringList{u"A"_s} << 0 << u"delete"_s
                                       << QStringList{} << QStringList{} << -1 << QString();
  QTest::newRow("delete without selection")
      << u"registered"_s << abc << -1 << u"delete"_s << QStringList{} << abc << -1 << noSelection;
  // The items lack the "Go " prefix on purpose of the row: only the selection matters here, not
  // the text.
  QTest::newRow("GO delete without selection")
      << u"go"_s << abc << -1 << u"delete"_s << QStringList{} << abc << -1 << noGo;

  // The selection travels with the moved item, from 2 to 1, so pressing again moves the same item
  // further.
  QTest::newRow("up") << u"registered"_s << abc << 2 << u"up"_s << QStringList{}
                      << QStringList{u"A"_s, u"C"_s, u"B"_s} << 1 << QString();
  QTest::newRow("up from the second") << u"registered"_s << abc << 1 << u"up"_s << QStringList{}
                                      << QStringList{u"B"_s, u"A"_s, u"C"_s} << 0 << QString();
  // Already at the top, the item stays where it is and no message comes; this is not a refusal,
  // unlike a missing selection.
  QTest::newRow("up on the top item")
      << u"registered"_s << abc << 0 << u"up"_s << QStringList{} << abc << 0 << QString();
  QTest::newRow("up without selection")
      << u"go"_s << abc << -1 << u"up"_s << QStringList{} << abc << -1 << noGo;
  // An empty list has nothing selected, so it gives the same message as a list without a
  // selection.
  QTest::newRow("up in an empty list") << u"registered"_s << QStringList{} << -1 << u"up"_s << QStringList{}
                                       << QStringList{} << -1 << noSelection;

  QTest::newRow("down") << u"registered"_s << abc << 0 << u"down"_s << QStringList{}
                        << QStringList{u"B"_s, u"A"_s, u"C"_s} << 1 << QString();
  QTest::newRow("down to the bottom") << u"registered"_s << abc << 1 << u"down"_s << QStringList{}
                                      << QStringList{u"A"_s, u"C"_s, u"B"_s} << 2 << QString();
  // The counterpart at the other end: index 2 is the last of three, and the move must not reach
  // past it.
  QTest::newRow("down on the bottom item")
      << u"registered"_s << abc << 2 << u"down"_s << QStringList{} << abc << 2 << QString();
  QTest::newRow("down on the only item") << u"registered"_s << QStringList{u"A"_s} << 0 << u"down"_s
                                         << QStringList{} << QStringList{u"A"_s} << 0 << QString();
  QTest::newRow("down without selection")
      << u"registered"_s << abc << -1 << u"down"_s << QStringList{} << abc << -1 << noSelection;
}

void TestCommandList::editing() {
  QFETCH(QString, list);
  QFETCH(QStringList, items);
  QFETCH(int, selected);
  QFETCH(QString, operation);
  QFETCH(QStringList, texts);
  QFETCH(QStringList, expectedItems);
  QFETCH(int, expectedSelected);
  QFETCH(QString, message);
  const CommandListSpec& spec = specNamed(list);
  CommandList l{items, selected};

  QString refused;
  // The texts are read for "add" alone; the other operations have an empty list there, on which
  // at(0) would fail.
  if (operation == u"add"_s) refused = addItem(spec, l, texts.at(0), texts.at(1));
  if (operation == u"delete"_s) refused = deleteItem(spec, l);
  if (operation == u"up"_s) refused = moveUp(spec, l);
  if (operation == u"down"_s) refused = moveDown(spec, l);

  // Qt treats a null and an empty QString as equal, so success may return either.
  QCOMPARE(refused, message);
  QCOMPARE(l.items, expectedItems);
  QCOMPARE(l.selected, expectedSelected);
}

// Texts an item must not hold: each would be refused before it gets into the list. The rows give
// just the name of the box at fault, not the full wording.
void TestCommandList::refusedTexts_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("comment");
  QTest::addColumn<QString>("names");  // the box the message must name

  QTest::newRow("double quote in the command")
      << u"registered"_s << u"say \"hi\""_s << QString() << u"「追加コマンド」"_s;
  QTest::newRow("line break in the comment") << u"go"_s << u"FCMD"_s << u"a\nb"_s << u"「コメント」"_s;
  QTest::newRow("character without Shift_JIS bytes")
      << u"registered"_s << u"한글"_s << QString() << u"「追加コマンド」"_s;
  // The command is fine and the comment is not, so the message must name the second box, and by
  // the address book's own label instead of the one used for commands.
  QTest::newRow("address book names its boxes")
      << u"address"_s << u"a@b"_s << u"\u00e9t\u00e9 😀"_s << u"「名前」"_s;
}

void TestCommandList::refusedTexts() {
  QFETCH(QString, list);
  QFETCH(QString, command);
  QFETCH(QString, comment);
  QFETCH(QString, names);
  const QStringList before{u"A"_s};
  CommandList l{before, 0};

  const QString refused = addItem(specNamed(list), l, command, comment);

  QVERIFY2(refused.contains(names), qPrintable(refused));
  // A refusal leaves the list as it was, with the new text neither added nor shortened to
  // something acceptable.
  QCOMPARE(l.items, before);
  QCOMPARE(l.selected, 0);
}

// In each row either the text or the message is empty: something is sent or the reason why not is
// told. The selection is expected to be gone afterwards in all of them.
void TestCommandList::sending_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("selected");
  QTest::addColumn<bool>("withLineEnd");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("selectedAfter");

  const QStringList go{u"Go FCMD ( パソコン ) "_s, u"Go PCVAN"_s};
  // The comment is dropped and the prefix kept, then a carriage return added: "Go FCMD ( パソコン ) "
  // goes out as "Go FCMD\r".
  QTest::newRow("GO with comment") << u"go"_s << go << 0 << true << u"Go FCMD\r"_s << QString() << -1;
  QTest::newRow("GO without comment") << u"go"_s << go << 1 << true << u"Go PCVAN\r"_s << QString() << -1;
  QTest::newRow("GO without selection")
      << u"go"_s << go << -1 << true << QString() << u"ＧＯコマンドが選択されていません"_s << -1;
  const QStringList reg{u"MES ( 見出し ) "_s, u"RD ( 3 ( x ) "_s};
  // Without the line end the host does not yet take the text as a finished line, so more can be
  // typed after it.
  QTest::newRow("registered without line end")
      << u"registered"_s << reg << 0 << false << u"MES"_s << QString() << -1;
  // The command was entered as "RD ( 3", and the cut at the first " ( " shows in sending too: only
  // "RD" goes out.
  QTest::newRow("registered with line end")
      << u"registered"_s << reg << 1 << true << u"RD\r"_s << QString() << -1;
  QTest::newRow("registered empty list") << u"registered"_s << QStringList{} << -1 << true << QString()
                                         << u"コマンドが選択されていません"_s << -1;
  QTest::newRow("address") << u"address"_s << QStringList{u"a@b.c ( 山田 ) "_s} << 0 << true << u"a@b.c\r"_s
                           << QString() << -1;
  QTest::newRow("address without selection") << u"address"_s << QStringList{u"a@b.c"_s} << -1 << true
                                             << QString() << u"アドレスが選択されていません"_s << -1;
  QTest::newRow("id without selection") << u"id"_s << QStringList{u"ABC01234"_s} << -1 << true << QString()
                                        << u"ＩＤが選択されていません"_s << -1;
}

void TestCommandList::sending() {
  QFETCH(QString, list);
  QFETCH(QStringList, items);
  QFETCH(int, selected);
  QFETCH(bool, withLineEnd);
  QFETCH(QString, text);
  QFETCH(QString, message);
  QFETCH(int, selectedAfter);
  // specNamed() would answer "id" with the registered list, whose message for a missing selection
  // is a different one.
  const CommandListSpec& spec = list == u"id"_s ? idListSpec() : specNamed(list);
  CommandList l{items, selected};

  const Sending sending = takeForSending(spec, l, withLineEnd);

  QCOMPARE(sending.text, text);
  QCOMPARE(sending.message, message);
  // Sending takes the selection away but never the item, which stays in the list for the next
  // time.
  QCOMPARE(l.items, items);
  QCOMPARE(l.selected, selectedAfter);
}

QUORRIN_TEST(TestCommandList);
#include "tst_command_list.moc"
