/*
 * Drives the directory window and its entry dialog through their widgets, then checks the
 * phonebook file byte for byte, the listed rows, the messages and the secret store. A Rig writes
 * the book to a temporary folder, and open() builds the window with callbacks that stand in for
 * running a dialog, dialling and recording. A click on a button calls the modal callback, which
 * runs driveEntry on the dialog before the click returns. So driveEntry and the scripted answers
 * must be set before the click, and the file is checked after it. Checks inside driveEntry see the
 * dialog before its result goes back to the window.
 */
#include "common/file_bytes.h"
#include "common/find_control.h"
#include "common/memory_secret_store.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "directory/directory_window.h"
#include "directory/entry_dialog.h"
#include "login/login_replay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A directory as users keep it: a comment, an entry with a number and steps
// (one of them a secret), a blank line, a line nobody knows, an entry with an address only.
const QByteArray kBook =
    "; my hosts\n"
    "0120-00-0003=bbs.example.org:2323,telnet\n"
    "@name=Our BBS\n"
    "@wait=login:\n"
    "@send=guest\n"
    "@wait=Password:\n"
    "@secret=phonebook/abc-2\n"
    "@limit=45000\n"
    "\n"
    "unknown line here\n"
    "@address=192.0.2.10:2000,raw\n"
    "@name=Raw host\n"_ba;

// The window on a phonebook.ini of a temporary folder; the entry dialog is
// handed to `driveEntry`, the dial requests are kept and answered with `dialTaken`.
struct Rig {
  // The order of the members matters: path is made from dir, and window comes last so that it is
  // destroyed first, while the lists and counters its callbacks write to still exist.
  QTemporaryDir dir;
  QString path = dir.filePath(u"phonebook.ini"_s);
  ScriptedDialogs dialogs;
  MemorySecretStore secrets;
  // Acts as the user of the entry dialog. Left empty, the dialog goes back to the window
  // untouched, with whatever result it started with.
  std::function<void(EntryDialog&)> driveEntry;
  // Counts the dialogs handed over, so a test can prove that its driver ran, or that no dialog
  // opened at all.
  int entryDialogs = 0;
  QList<DirectoryEntry> dialled;
  QList<DirectoryEntry> recorded;  // dialled to record their login
  // The answer to both dial and record requests: true stands for a call on its way, false for a
  // refused one.
  bool dialTaken = true;
  std::unique_ptr<DirectoryWindow> window;

  // The file is closed when this constructor ends, so all bytes are on disk before open() lets the
  // window read them. A short write stops the run, as the later comparisons would mean nothing.
  explicit Rig(const QByteArray& book = kBook) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(book) != book.size()) qFatal("book not written");
  }

  // May be called again in one test: the new window reads the file afresh and replaces the one
  // before it, which is how a test goes on after a dial has closed the window.
  void open() {
    window = std::make_unique<DirectoryWindow>(
        DirectoryWindow::Parts{.path = path,
                               .dialogs = dialogs,
                               .secrets = secrets,
                               .modal =
                                   [this](QDialog& dialog) {
                                     // Counted before the driver runs, so a dialog is counted even
                                     // when no driver is set.
                                     ++entryDialogs;
                                     // The cast is unchecked: it holds as long as the window hands
                                     // nothing but entry dialogs to this callback.
                                     if (driveEntry) driveEntry(static_cast<EntryDialog&>(dialog));
                                     // No exec() is called, so no event loop waits for the user.
                                     // The result is what the driver left behind: Accepted after
                                     // an OK that went through, otherwise Rejected.
                                     return dialog.result();
                                   },
                               .dial =
                                   [this](const DirectoryEntry& entry) {
                                     dialled << entry;
                                     return dialTaken;
                                   },
                               .record =
                                   [this](const DirectoryEntry& entry) {
                                     recorded << entry;
                                     return dialTaken;
                                   }});
    window->show();
    window->activateWindow();
  }

  // Looks the widget up on each call instead of keeping a pointer, since open() replaces the
  // window and its widgets. It needs a window, so open() comes first.
  template <typename T = QWidget>
  T* child(const QString& name) const {
    return findControl<T>(window.get(), name);
  }
  QTreeWidget* list() const { return child<QTreeWidget>(u"entries"_s); }
  // Makes the row current, which is what the change, remove and dial buttons act on. Rows count
  // from 0 in the order of the file, and the row must exist.
  void select(int row) const { list()->setCurrentItem(list()->topLevelItem(row)); }
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < list()->topLevelItemCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < list()->columnCount(); ++c) cells << list()->topLevelItem(r)->text(c);
      out << cells.join(u'|');
    }
    return out;
  }
};

// The name must be the object name of a line edit in the dialog, as the pointer found is used
// unchecked. setText() emits textChanged but not textEdited, so this is not quite the same as
// typing.
void setField(QDialog& dialog, const QString& name, const QString& text) {
  dialog.findChild<QLineEdit*>(name)->setText(text);
}

// click() runs the button's slots before it returns, so a caller can read the dialog's result, or
// press again after a refusal, on the next line.
void pressOk(QDialog& dialog) {
  dialog.findChild<QDialogButtonBox*>(u"buttons"_s)->button(QDialogButtonBox::Ok)->click();
}

}  // namespace

class TestDirectoryWindow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listShowsTheFilesEntries() {
    Rig rig;
    rig.open();
    // The comment, the blank line and the unknown line of the book give no row, and the check
    // after this one shows that they bring no message either.
    QCOMPARE(rig.rows(), (QStringList{u"Our BBS|0120-00-0003|bbs.example.org:2323|telnet"_s,
                                      u"Raw host||192.0.2.10:2000|raw"_s}));
    QCOMPARE(rig.dialogs.count(), 0);
  }

  // Each edit is saved at once; the lines it does not touch stay byte for byte.
  void editsWriteTheFile_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    // The new entry goes to the end of the file. It is typed as "host.example:23" with telnet and
    // written as "host.example,telnet", without the port.
    QTest::newRow("add") << u"add"_s << kBook + "@address=host.example,telnet\n@name=New\n"_ba
                         << QStringList{u"Our BBS"_s, u"Raw host"_s, u"New"_s};
    QByteArray renamed = kBook;
    renamed.replace("@name=Raw host", "@name=Raw 2");
    QTest::newRow("change") << u"change"_s << renamed << QStringList{u"Our BBS"_s, u"Raw 2"_s};
    // Deleting the first entry takes its number line and the "@" lines under it. The blank line
    // and the unknown line behind them stay, so the comment is now followed by the blank line.
    const QByteArray firstGone =
        "; my hosts\n\nunknown line here\n@address=192.0.2.10:2000,raw\n@name=Raw host\n"_ba;
    QTest::newRow("delete by button") << u"delete"_s << firstGone << QStringList{u"Raw host"_s};
    QTest::newRow("delete by key") << u"Delete key"_s << firstGone << QStringList{u"Raw host"_s};
    QTest::newRow("delete answered no")
        << u"delete, no"_s << kBook << QStringList{u"Our BBS"_s, u"Raw host"_s};
  }
  void editsWriteTheFile() {
    QFETCH(QString, edit);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    Rig rig;
    rig.open();
    if (edit == u"add"_s) {
      rig.driveEntry = [](EntryDialog& d) {
        setField(d, u"name"_s, u"New"_s);
        setField(d, u"address"_s, u"host.example:23"_s);
        // Index 1 is telnet, as the expected ",telnet" shows; further down index 2 gives raw and
        // index 3 ssh. Reordering the kinds in the dialog breaks these tests.
        d.findChild<QComboBox*>(u"kind"_s)->setCurrentIndex(1);
        pressOk(d);
      };
      rig.child<QPushButton>(u"add"_s)->click();
    } else if (edit == u"change"_s) {
      rig.driveEntry = [](EntryDialog& d) {
        // Proves that the dialog opened on the selected row, and that the address field holds host
        // and port without the options: the "raw" of the file is not in it.
        QCOMPARE(d.findChild<QLineEdit*>(u"address"_s)->text(), u"192.0.2.10:2000"_s);
        setField(d, u"name"_s, u"Raw 2"_s);
        pressOk(d);
      };
      rig.select(1);
      rig.child<QPushButton>(u"change"_s)->click();
    } else {
      // The answer is queued before the key or click because the question is asked inside it. Of
      // the three delete cases just "delete, no" ends in "no".
      rig.dialogs.answerNext(edit.endsWith(u"no"_s) ? Dialogs::Answer::No : Dialogs::Answer::Yes);
      rig.select(0);
      if (edit == u"Delete key"_s)
        QTest::keyClick(rig.list(), Qt::Key_Delete);
      else
        rig.child<QPushButton>(u"remove"_s)->click();
      QCOMPARE(rig.dialogs.count(), 1);
      QCOMPARE(rig.dialogs.records().first().text, u"「Our BBS」を電話帳から削除しますか？"_s);
    }
    QCOMPARE(fileBytes(rig.path), file);
    QStringList names;
    // Keeps the first column, the name, which is enough to show which entries are left and in what
    // order.
    for (const QString& row : rig.rows()) names << row.section(u'|', 0, 0);
    QCOMPARE(names, rows);
    QVERIFY(!rig.dialogs.anyUnscripted());
  }

  // What the dialog has no field for stays as the file had it.
  void optionsWithoutAFieldAreKept() {
    Rig rig("@address=host.example:2323,raw,fast,alive=30/2\n@name=A\n"_ba);
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      setField(d, u"name"_s, u"B"_s);
      pressOk(d);
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    // The whole file is compared, so the options must also come back in the order they were read:
    // raw, fast, then alive=30/2.
    QCOMPARE(fileBytes(rig.path), "@address=host.example:2323,raw,fast,alive=30/2\n@name=B\n"_ba);
  }

  // The directory's refusal is shown, the dialog stays open with what was typed, and nothing is written.
  void refusalKeepsTheDialogOpen() {
    Rig rig;
    rig.open();
    bool stayedOpen = false;
    rig.driveEntry = [&](EntryDialog& d) {
      setField(d, u"number"_s, u"abc"_s);
      setField(d, u"address"_s, u"host.example:23"_s);
      pressOk(d);
      // Noted inside the driver, while the dialog is still there to ask. The click on OK has
      // returned by now, so a result other than Accepted means that the entry was refused.
      stayedOpen =
          d.result() != QDialog::Accepted && d.findChild<QLineEdit*>(u"number"_s)->text() == u"abc"_s;
    };
    rig.child<QPushButton>(u"add"_s)->click();
    QVERIFY(stayedOpen);
    QCOMPARE(rig.dialogs.count(), 1);
    QCOMPARE(rig.dialogs.records().first().text, u"番号「abc」には数字と - ( ) と空白だけが使えます。"_s);
    QCOMPARE(fileBytes(rig.path), kBook);
    // The refused entry must not show up in the list either: still the two rows of the book.
    QCOMPARE(rig.rows().size(), 2);
  }

  // Changes made to the file elsewhere while the window is open are not written over.
  void fileChangedElsewhereIsKept() {
    Rig rig;
    rig.open();
    const QByteArray edited = kBook + "0120-00-0009=192.0.2.9:23\n";
    QFile file(rig.path);
    // Written after open(), so the window's copy of the book lacks this line and a plain save
    // would lose it.
    QVERIFY(file.open(QIODevice::Append) && file.write("0120-00-0009=192.0.2.9:23\n") > 0);
    // Closing flushes the line to disk before the window looks at the file again.
    file.close();
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    rig.select(1);
    rig.child<QPushButton>(u"remove"_s)->click();
    // The first message is the question whether to delete, answered yes; the second says that the
    // file was changed elsewhere.
    QCOMPARE(rig.dialogs.count(), 2);
    QVERIFY(rig.dialogs.records().last().text.contains(u"ほかから変更されています"_s));
    // Holds both the entry that was to be deleted and the line added from outside.
    QCOMPARE(fileBytes(rig.path), edited);
  }

  // An SSH host: its user, terminal type and encoding reach the file and come back into the dialog;
  // a user name that ssh would take for an option is refused.
  void sshEntry() {
    Rig rig;
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      // A new entry does not start as ssh, so the user field is off until the kind is changed.
      QVERIFY(!d.findChild<QLineEdit*>(u"user"_s)->isEnabled());
      setField(d, u"name"_s, u"Shell"_s);
      setField(d, u"address"_s, u"host.example"_s);
      d.findChild<QComboBox*>(u"kind"_s)->setCurrentIndex(3);
      QVERIFY(d.findChild<QLineEdit*>(u"user"_s)->isEnabled());
      setField(d, u"user"_s, u"-oProxyCommand=x"_s);
      d.findChild<QComboBox*>(u"encoding"_s)->setCurrentIndex(3);
      d.findChild<QCheckBox*>(u"ambiguousWide"_s)->setChecked(true);
      // This OK is refused for the user name alone. The dialog keeps its other fields, so after
      // the name is corrected the second OK saves what was typed before the refusal, and one
      // message is shown in all.
      pressOk(d);
      QVERIFY(d.result() != QDialog::Accepted);
      setField(d, u"user"_s, u"alice"_s);
      setField(d, u"terminalType"_s, u"vt100"_s);
      pressOk(d);
      QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    rig.child<QPushButton>(u"add"_s)->click();
    QCOMPARE(rig.dialogs.count(), 1);
    QVERIFY(rig.dialogs.records().first().text.startsWith(u"ユーザー名「-oProxyCommand=x」"_s));
    // No port was typed, yet ":22" is written, unlike telnet, whose port 23 was left out above.
    // Encoding index 3 is written as euc-jp, and the ticked box as wide.
    QCOMPARE(fileBytes(rig.path),
             kBook + "@address=ssh://alice@host.example:22,term=vt100,euc-jp,wide\n@name=Shell\n"_ba);
    QCOMPARE(rig.rows().last(), u"Shell||ssh://alice@host.example:22|ssh / EUC-JP"_s);

    // The second round opens the saved entry again, now row 2, to check the way back from the
    // file.
    rig.driveEntry = [](EntryDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>(u"address"_s)->text(), u"host.example:22"_s);
      QCOMPARE(d.findChild<QLineEdit*>(u"user"_s)->text(), u"alice"_s);
      QCOMPARE(d.findChild<QComboBox*>(u"kind"_s)->currentText(), u"ssh"_s);
      QCOMPARE(d.findChild<QComboBox*>(u"encoding"_s)->currentText(), u"EUC-JP"_s);
      d.reject();
    };
    rig.select(2);
    rig.child<QPushButton>(u"change"_s)->click();
  }

  // A telnet host is told a terminal type too, and Backspace can send ^H;
  // a raw host is told none.
  void terminalTypeAndBackspace() {
    Rig rig;
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      QVERIFY(d.findChild<QLineEdit*>(u"terminalType"_s)->isEnabled());
      QVERIFY(!d.findChild<QCheckBox*>(u"backspaceBs"_s)->isChecked());
      setField(d, u"terminalType"_s, u"vt220"_s);
      d.findChild<QCheckBox*>(u"backspaceBs"_s)->setChecked(true);
      pressOk(d);
      QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    QByteArray changed = kBook;
    // Both options are added behind telnet, first the terminal type, then bs. Everything else in
    // the book must stay as it is.
    changed.replace("bbs.example.org:2323,telnet\n", "bbs.example.org:2323,telnet,term=vt220,bs\n");
    QCOMPARE(fileBytes(rig.path), changed);

    rig.driveEntry = [](EntryDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>(u"terminalType"_s)->text(), u"vt220"_s);
      QVERIFY(d.findChild<QCheckBox*>(u"backspaceBs"_s)->isChecked());
      // Switching to raw turns the terminal type field off, and the save then leaves term=vt220
      // out, while bs, which is not tied to telnet, stays.
      d.findChild<QComboBox*>(u"kind"_s)->setCurrentIndex(2);
      QVERIFY(!d.findChild<QLineEdit*>(u"terminalType"_s)->isEnabled());
      pressOk(d);
      QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    // Works on the result of the first edit, since the second dialog started from the file that
    // edit wrote.
    changed.replace("bbs.example.org:2323,telnet,term=vt220,bs\n", "bbs.example.org:2323,raw,bs\n");
    QCOMPARE(fileBytes(rig.path), changed);
  }

  // B Plus on the host's ENQ and what follows a line that went reach the
  // file and come back; an entry edited otherwise keeps them.
  void bplusAndReconnect() {
    Rig rig;
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      QVERIFY(!d.findChild<QCheckBox*>(u"bplus"_s)->isChecked());
      // Index 1 is what an entry without an "@reconnect" line shows; index 2 is written as
      // "@reconnect=auto".
      QCOMPARE(d.findChild<QComboBox*>(u"reconnect"_s)->currentIndex(), 1);
      d.findChild<QCheckBox*>(u"bplus"_s)->setChecked(true);
      d.findChild<QComboBox*>(u"reconnect"_s)->setCurrentIndex(2);
      pressOk(d);
      QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    // Looks for the lines instead of comparing the whole file, so the place of "@reconnect" among
    // the entry's lines is left open.
    QVERIFY2(fileBytes(rig.path).contains("bbs.example.org:2323,telnet,bplus\n"),
             fileBytes(rig.path).constData());
    QVERIFY(fileBytes(rig.path).contains("@reconnect=auto\n"));

    rig.driveEntry = [](EntryDialog& d) {
      QVERIFY(d.findChild<QCheckBox*>(u"bplus"_s)->isChecked());
      QCOMPARE(d.findChild<QComboBox*>(u"reconnect"_s)->currentIndex(), 2);
      // Just the name is touched in this round, so bplus and reconnect can reach the file again
      // only if the dialog carries them over from the entry.
      setField(d, u"name"_s, u"Renamed"_s);
      pressOk(d);
      QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    const QByteArray renamed = fileBytes(rig.path);
    QVERIFY2(renamed.contains("bbs.example.org:2323,telnet,bplus\n") &&
                 renamed.contains("@reconnect=auto\n") && renamed.contains("@name=Renamed\n"),
             renamed.constData());
  }

  // A save that fails is told in the directory's words; the entry stays as it was and the dialog open.
  void saveFailureIsShown() {
    Rig rig;
    // The window reads the good file first; after that its path is turned into a folder, so
    // loading works and saving does not.
    rig.open();
    // A folder in the file's place, with something in it, cannot be replaced by any user.
    QVERIFY(QFile::remove(rig.path));
    QVERIFY(QDir(rig.dir.path()).mkpath(u"phonebook.ini/keep"_s));
    bool stayedOpen = false;
    rig.driveEntry = [&](EntryDialog& d) {
      setField(d, u"name"_s, u"Raw 2"_s);
      pressOk(d);
      stayedOpen = d.result() != QDialog::Accepted;
    };
    rig.select(1);
    rig.child<QPushButton>(u"change"_s)->click();
    QVERIFY(stayedOpen);
    QCOMPARE(rig.dialogs.count(), 1);
    QVERIFY(!rig.dialogs.records().first().text.isEmpty());
    // The list still shows the old name: a change that did not reach the file must not appear in
    // the window.
    QCOMPARE(rig.rows().last().section(u'|', 0, 0), u"Raw host"_s);

    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    rig.child<QPushButton>(u"remove"_s)->click();
    // Three messages by now: the failed save of the change, the question whether to delete, and
    // the failed save of the deletion. The last has the same text as the first.
    QCOMPARE(rig.dialogs.count(), 3);
    QCOMPARE(rig.dialogs.records().last().text, rig.dialogs.records().first().text);
    QCOMPARE(rig.rows().size(), 2);
  }

  // The steps table shows that a step sends a secret and never its key;
  // reordering, adding and deleting steps reach the file, the secret's reference unchanged.
  void stepsAreEditedInTheTable() {
    Rig rig;
    rig.open();
    QStringList shown;
    rig.driveEntry = [&](EntryDialog& d) {
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      // Reads all cells row by row, five for a step, before anything is changed.
      for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) shown << table->item(r, c)->text();
      // Row 1 is the password step. Moved up it becomes row 0 and stays current, so the new step
      // lands in row 1 and "login:" ends in row 2, which is the one removed below.
      table->setCurrentCell(1, 0);
      d.findChild<QPushButton*>(u"stepUp"_s)->click();
      d.findChild<QPushButton*>(u"addStep"_s)->click();  // after the secret step, now the first
      table->item(1, EntryDialog::WaitFor)->setText(u"menu>"_s);
      table->item(1, EntryDialog::Send)->setText(u"1"_s);
      // The table counts in seconds and the file in milliseconds: 10 typed here is saved as
      // "@limit=10000".
      table->item(1, EntryDialog::Limit)->setText(u"10"_s);
      table->item(1, EntryDialog::Failure)->setText(u"no such"_s);
      table->setCurrentCell(2, 0);
      d.findChild<QPushButton*>(u"removeStep"_s)->click();
      pressOk(d);
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    // The first step has no "@limit" in the file and shows 30; the second has 45000 and shows 45.
    // The secret step shows dots and a mark, but not its key "phonebook/abc-2".
    QCOMPARE(shown, (QStringList{u"login:"_s, u"guest"_s, u""_s, u"30"_s, u""_s, u"Password:"_s, u"●●●"_s,
                                 u"(秘密)"_s, u"45"_s, u""_s}));
    QCOMPARE(fileBytes(rig.path),
             "; my hosts\n"
             "0120-00-0003=bbs.example.org:2323,telnet\n"
             "@name=Our BBS\n"
             "@wait=Password:\n"
             "@secret=phonebook/abc-2\n"
             "@limit=45000\n"
             "@wait=menu>\n"
             "@send=1\n"
             "@limit=10000\n"
             "@fail=no such\n"
             "\n"
             "unknown line here\n"
             "@address=192.0.2.10:2000,raw\n"
             "@name=Raw host\n"_ba);
  }

  // "秘密" turns a step's line into a secret, kept in the store at OK and
  // named in the file; cleared, the step's line is typed anew.
  void secretIsMarkedInTheTable_data() {
    QTest::addColumn<bool>("storeUp");
    QTest::newRow("secret store") << true;
    QTest::newRow("no secret store") << false;
  }
  void secretIsMarkedInTheTable() {
    QFETCH(bool, storeUp);
    Rig rig;
    // Set before the window opens, so the dialog finds the store in this state from the start.
    rig.secrets.setAvailable(storeUp);
    rig.open();
    rig.driveEntry = [&](EntryDialog& d) {
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      // Ticking hides the text already typed: "guest" turns into dots at once, though it is still
      // to be saved.
      table->item(0, EntryDialog::Secret)->setCheckState(Qt::Checked);
      QCOMPARE(table->item(0, EntryDialog::Send)->text(), u"●●●"_s);
      // Clearing the box does not bring the old secret into view: the cell becomes empty and can
      // be edited, and a new text has to be typed.
      table->item(1, EntryDialog::Secret)->setCheckState(Qt::Unchecked);
      QCOMPARE(table->item(1, EntryDialog::Send)->text(), QString());
      QVERIFY(table->item(1, EntryDialog::Send)->flags() & Qt::ItemIsEditable);
      table->item(1, EntryDialog::Send)->setText(u"typed"_s);
      // Ticking alone stores nothing. The secret goes to the store at OK, so a cancelled dialog
      // leaves none behind.
      QVERIFY(rig.secrets.secrets().isEmpty());
      pressOk(d);
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    const QByteArray saved = fileBytes(rig.path);
    // Holds with and without a store: a text marked as secret must not fall back to being written
    // in clear.
    QVERIFY2(!saved.contains("guest"), saved.constData());
    QVERIFY2(saved.contains("@wait=Password:\n@send=typed\n@limit=45000\n"), saved.constData());
    const qsizetype at = saved.indexOf("@wait=login:\n@secret=phonebook/");
    QVERIFY2(at >= 0, saved.constData());
    // The key runs from "phonebook/" to the end of its line. The search starts at the "login:"
    // step so that it cannot pick up the key of another one.
    const qsizetype keyAt = saved.indexOf("phonebook/", at);
    const QByteArray key = saved.mid(keyAt, saved.indexOf('\n', keyAt) - keyAt);
    if (storeUp) {
      // Compares the whole store: one secret, under the very key that the file names.
      QCOMPARE(rig.secrets.secrets(), (QHash<QString, QString>{{QString::fromLatin1(key), u"guest"_s}}));
      QCOMPARE(rig.dialogs.count(), 0);
    } else {
      QVERIFY(rig.secrets.secrets().isEmpty());
      // Without a store the user is told once, while the entry is still saved with its "@secret"
      // line, as the checks above have shown.
      QCOMPARE(rig.dialogs.count(), 1);
    }
  }

  // An entry with an option the program does not understand is listed, marked,
  // dialled for the modem to refuse, and keeps the option until it is taken out.
  void optionsNotUnderstoodAreShown() {
    const QByteArray typo = "0120-00-0005=h.example,fsat\n@name=Typo\n"_ba;
    Rig rig(kBook + typo);
    rig.open();
    // The entry is listed in spite of the option, with port 23 filled in and the option named in
    // the last column.
    QCOMPARE(rig.rows().last(), u"Typo|0120-00-0005|h.example:23|自動（わからないオプション ,fsat）"_s);
    QVERIFY(rig.list()->topLevelItem(2)->toolTip(0).contains(u"NO CARRIER"_s));
    // Column 3, the one with the options, carries a warning icon for this entry and none for the
    // first.
    QVERIFY(!rig.list()->topLevelItem(2)->icon(3).isNull());
    QVERIFY(rig.list()->topLevelItem(0)->icon(3).isNull());

    rig.select(2);
    rig.child<QPushButton>(u"dial"_s)->click();
    QCOMPARE(rig.dialled.size(), 1);
    // The option travels with the dialled entry, so the refusal can be left to the modem.
    QCOMPARE(rig.dialled.first().unknownOptions, QStringList{u"fsat"_s});

    rig.driveEntry = [](EntryDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>(u"unknownOptions"_s)->text(), u",fsat"_s);
      setField(d, u"name"_s, u"Typo 2"_s);
      pressOk(d);
    };
    // The accepted dial closed the window, so a new one is opened to go on with the same file.
    rig.open();
    rig.select(2);
    rig.child<QPushButton>(u"change"_s)->click();
    QCOMPARE(fileBytes(rig.path), kBook + "0120-00-0005=h.example,fsat\n@name=Typo 2\n"_ba);

    rig.driveEntry = [](EntryDialog& d) {
      d.findChild<QPushButton*>(u"dropUnknownOptions"_s)->click();
      pressOk(d);
    };
    // No select() is needed: row 2 stays current after the save, as the changed "Typo 2" entry
    // shows.
    rig.child<QPushButton>(u"change"_s)->click();
    QCOMPARE(fileBytes(rig.path), kBook + "0120-00-0005=h.example\n@name=Typo 2\n"_ba);
    QCOMPARE(rig.rows().last(), u"Typo 2|0120-00-0005|h.example:23|自動"_s);
    // The other entries' dialogs have nothing to show of it.
    rig.driveEntry = [](EntryDialog& d) {
      // The field is not just hidden: for an entry without unknown options it is not created at
      // all.
      QVERIFY(!d.findChild<QLineEdit*>(u"unknownOptions"_s));
      d.reject();
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
  }

  // A secret the saved file no longer names leaves the store; one it still
  // names, because the save failed or another entry uses it, stays.
  void oldSecretsLeaveTheStore_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("gone");
    QTest::newRow("typed in clear instead") << u"unticked"_s << true;
    QTest::newRow("its step deleted") << u"step deleted"_s << true;
    QTest::newRow("its entry deleted") << u"entry deleted"_s << true;
    QTest::newRow("the save failed") << u"save fails"_s << false;
    QTest::newRow("another entry names it too") << u"shared"_s << false;
    QTest::newRow("the store will not remove it") << u"removal fails"_s << false;
  }
  void oldSecretsLeaveTheStore() {
    QFETCH(QString, edit);
    QFETCH(bool, gone);
    const QString key = u"phonebook/abc-2"_s;
    // For "shared" a third entry names the same key. The first entry is then deleted, and the key
    // must survive for the third.
    Rig rig(edit == u"shared"_s ? kBook + "@address=h.example\n@wait=pw:\n@secret=phonebook/abc-2\n"_ba
                                : kBook);
    rig.secrets.write(key, u"old"_s);
    // The store keeps the secret when asked to remove it, which stands for a removal that goes
    // wrong after the file has been saved.
    rig.secrets.setRemovesFail(edit == u"removal fails"_s);
    rig.open();
    // Done after open(), so the entries are loaded but the save has a folder in its way.
    if (edit == u"save fails"_s) {
      QVERIFY(QFile::remove(rig.path));
      QVERIFY(QDir(rig.dir.path()).mkpath(u"phonebook.ini/keep"_s));
    }
    rig.driveEntry = [&](EntryDialog& d) {
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      if (edit == u"step deleted"_s) {
        table->setCurrentCell(1, 0);
        d.findChild<QPushButton*>(u"removeStep"_s)->click();
      } else {
        // Taken by three cases: unticked, the failed save and the failed removal. In each the step
        // would no longer need its secret.
        table->item(1, EntryDialog::Secret)->setCheckState(Qt::Unchecked);
        table->item(1, EntryDialog::Send)->setText(u"typed"_s);
      }
      pressOk(d);
      // The failed save left the dialog open, so it is closed here as a user giving up would do.
      if (edit == u"save fails"_s) d.reject();
    };
    rig.select(0);
    if (edit == u"entry deleted"_s || edit == u"shared"_s) {
      rig.dialogs.answerNext(Dialogs::Answer::Yes);
      rig.child<QPushButton>(u"remove"_s)->click();
    } else {
      rig.child<QPushButton>(u"change"_s)->click();
    }
    QCOMPARE(rig.secrets.secrets().contains(key), !gone);
    QStringList told;
    // Collects warnings only. The question asked before an entry is deleted must not count, as
    // that case expects none.
    for (const ScriptedDialogs::Record& r : rig.dialogs.records())
      if (r.kind == ScriptedDialogs::Record::Kind::Message && r.icon == Dialogs::Icon::Exclamation)
        told << r.text;
    if (edit == u"removal fails"_s) {
      QCOMPARE(told.size(), 1);
      // The entry no longer names the key at this point, so the message is where the user can
      // learn which secret is left in the store.
      QVERIFY2(told.first().contains(key), qPrintable(told.first()));
    } else {
      // A failed save brings its own warning; the other cases clean up, or keep the shared key,
      // without a word.
      QCOMPARE(told.size(), edit == u"save fails"_s ? 1 : 0);
    }
  }

  // "パスワードの変更" takes a new secret typed unseen; it replaces the old in
  // the store once the entry is saved, and is never shown in the table.
  void secretIsReplacedUnseen_data() {
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << true;
    QTest::newRow("dialog cancelled") << false;
  }
  void secretIsReplacedUnseen() {
    QFETCH(bool, saved);
    Rig rig;
    rig.secrets.write(u"phonebook/abc-2"_s, u"old"_s);
    rig.open();
    // Queued before the dialog opens, as the button asks for the secret and reads this answer
    // inside its click.
    rig.dialogs.typeNextSecret(Dialogs::SecretAnswer{u"n3w-secret"_s, false});
    rig.driveEntry = [&](EntryDialog& d) {
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      auto* change = d.findChild<QPushButton*>(u"changeSecret"_s);
      // Row 0 sends plain text, so there is no secret to change; row 1 is the password step and
      // turns the button on.
      table->setCurrentCell(0, 0);
      QVERIFY(!change->isEnabled());
      table->setCurrentCell(1, 0);
      QVERIFY(change->isEnabled());
      change->click();
      // The typed value must not turn up in any cell of the row, whichever column the dialog
      // fills.
      for (int c = 0; c < table->columnCount(); ++c) QVERIFY(!table->item(1, c)->text().contains(u"n3w"_s));
      QCOMPARE(table->item(1, EntryDialog::Send)->text(), u"●●●"_s);
      // The store still holds one secret while the dialog is open: the new one waits until the
      // entry is saved.
      QVERIFY(rig.secrets.secrets().size() == 1);
      if (saved) {
        pressOk(d);
      } else {
        d.reject();
      }
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    QCOMPARE(rig.dialogs.count(), 1);
    const ScriptedDialogs::Record& asked = rig.dialogs.records().first();
    QCOMPARE(asked.kind, ScriptedDialogs::Record::Kind::Secret);
    QVERIFY2(asked.text.contains(u"Password:"_s), qPrintable(asked.text));
    QCOMPARE(asked.keep, Dialogs::SecretRequest::Keep::Always);
    const std::optional<Directory> book = Directory::read(rig.path, nullptr);
    const QString key = book->entries().first().steps.at(1).secretKey;
    if (!saved) {
      QCOMPARE(key, u"phonebook/abc-2"_s);
      // Cancelling leaves the file's key and the stored value as they were, with nothing left of
      // the typed secret.
      QCOMPARE(rig.secrets.secrets(), (QHash<QString, QString>{{key, u"old"_s}}));
      return;
    }
    // The new secret gets a new key and does not overwrite the old one, so the old pair stays
    // usable until the file names the new key.
    QVERIFY(key.startsWith(u"phonebook/"_s) && key != u"phonebook/abc-2"_s);
    // Exactly one secret remains: the new one is in the store and the old key is gone.
    QCOMPARE(rig.secrets.secrets(), (QHash<QString, QString>{{key, u"n3w-secret"_s}}));
    QVERIFY(!fileBytes(rig.path).contains("n3w"));
  }

  // Without a store there is nothing to replace: the login asks each time.
  void noSecretToReplaceWithoutAStore() {
    Rig rig;
    rig.secrets.setAvailable(false);
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      // Row 1 is a secret step, the kind that turns the button on when there is a store; here it
      // must stay off and its tooltip says why.
      d.findChild<QTableWidget*>(u"steps"_s)->setCurrentCell(1, 0);
      auto* change = d.findChild<QPushButton*>(u"changeSecret"_s);
      QVERIFY(!change->isEnabled());
      QVERIFY(change->toolTip().contains(u"たずねます"_s));
      d.reject();
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    // The checks above sit in the driver and would be skipped without a word if no dialog opened,
    // so this makes sure that one did.
    QCOMPARE(rig.entryDialogs, 1);
  }

  // Each line made a secret here gets a key of its own, however often 秘密 is ticked and cleared.
  void newSecretsKeepTheirOwnKeys() {
    Rig rig;
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      for (const QString& text : {u"a"_s, u"b"_s}) {
        // A step just added becomes the current row, so currentRow() below tells where it was put.
        d.findChild<QPushButton*>(u"addStep"_s)->click();
        const int row = table->currentRow();
        table->item(row, EntryDialog::WaitFor)->setText(text + u':');
        table->item(row, EntryDialog::Send)->setText(text);
      }
      // Both steps become secrets, then the first is cleared, typed anew as "a2" and ticked again.
      // Its key must still differ from the second step's, and its stored value must be "a2", not
      // "a".
      table->item(0, EntryDialog::Secret)->setCheckState(Qt::Checked);
      table->item(1, EntryDialog::Secret)->setCheckState(Qt::Checked);
      table->item(0, EntryDialog::Secret)->setCheckState(Qt::Unchecked);
      table->item(0, EntryDialog::Send)->setText(u"a2"_s);
      table->item(0, EntryDialog::Secret)->setCheckState(Qt::Checked);
      pressOk(d);
    };
    // The raw host has no steps of its own, so rows 0 and 1 in the table are the two added by the
    // driver.
    rig.select(1);
    rig.child<QPushButton>(u"change"_s)->click();
    const QList<LoginStep> steps = Directory::read(rig.path, nullptr)->entries().at(1).steps;
    QCOMPARE(steps.size(), 2);
    QVERIFY(steps[0].isSecret() && steps[1].isSecret());
    QVERIFY(steps[0].secretKey != steps[1].secretKey);
    QCOMPARE(rig.secrets.secrets().value(steps[0].secretKey), u"a2"_s);
    QCOMPARE(rig.secrets.secrets().value(steps[1].secretKey), u"b"_s);
  }

  // The host's refusal texts: the usual ones shown for an entry that has none
  // of its own and written only when changed; emptied, the entry watches none.
  void refusalTextsInTheDialog_data() {
    QTest::addColumn<QString>("typed");  // null: left as shown
    QTest::addColumn<QByteArray>("lines");
    QTest::newRow("left as shown") << QString() << QByteArray();
    // The blank line between the two texts is dropped: three lines are typed and two "@refusal"
    // lines are written.
    QTest::newRow("texts of its own")
        << u"Go away\n\nWrong PIN"_s << "@refusal=Go away\n@refusal=Wrong PIN\n"_ba;
    // An entry without the line uses the usual texts, so watching for none has to be written down,
    // as a line with nothing behind the "=".
    QTest::newRow("none") << u""_s << "@refusal=\n"_ba;
  }
  void refusalTextsInTheDialog() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, lines);
    Rig rig;
    rig.open();
    rig.driveEntry = [&](EntryDialog& d) {
      auto* field = d.findChild<QPlainTextEdit*>(u"refusals"_s);
      // The usual texts appear one to a line, although the file has none for this entry.
      QCOMPARE(field->toPlainText().split(u'\n'), usualRefusalTexts());
      if (!typed.isNull()) field->setPlainText(typed);
      pressOk(d);
    };
    rig.select(1);
    rig.child<QPushButton>(u"change"_s)->click();
    // The raw host is the last entry in the book, so its new lines come at the very end of the
    // file.
    QCOMPARE(fileBytes(rig.path), kBook + lines);
  }

  // The step table shows several steps at the start and more, with wider cells, as the dialog grows.
  void stepTableGrowsWithTheDialog() {
    QByteArray book = "@address=h.example\n"_ba;
    // Twelve steps with long prompts, more than the table shows at first, so there are rows left
    // to come into sight when it grows.
    for (int i = 1; i <= 12; ++i)
      book += "@wait=The host's prompt number " + QByteArray::number(i) + ":\n@send=line " +
              QByteArray::number(i) + "\n";
    Rig rig(book);
    rig.open();
    rig.driveEntry = [](EntryDialog& d) {
      // The modal callback does not show the dialog, and without being shown it has no real layout
      // to measure.
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      QVERIFY(d.minimumSize() != d.maximumSize());
      auto* table = d.findChild<QTableWidget*>(u"steps"_s);
      // Counts the rows that are wholly in sight from the top: a row counts if its lower edge is
      // within the viewport, and a row cut off at the bottom does not.
      const auto rowsInSight = [table] {
        int rows = 0;
        while (rows < table->rowCount() &&
               table->rowViewportPosition(rows) + table->rowHeight(rows) <= table->viewport()->height())
          ++rows;
        return rows;
      };
      const int rowsAtStart = rowsInSight();
      QVERIFY2(rowsAtStart >= 5, qPrintable(QString::number(rowsAtStart)));
      const int waitWidth = table->columnWidth(EntryDialog::WaitFor);
      d.resize(d.width() + 200, d.height() + 150);
      // Lets pending events run, so that the new size has reached the table before it is measured
      // again.
      QTest::qWait(0);
      QVERIFY2(rowsInSight() > rowsAtStart, qPrintable(QString::number(rowsInSight())));
      QVERIFY(table->columnWidth(EntryDialog::WaitFor) > waitWidth);
      d.reject();
    };
    rig.select(0);
    rig.child<QPushButton>(u"change"_s)->click();
    QCOMPARE(rig.entryDialogs, 1);
  }

  void dialRequests_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::newRow("Enter") << u"Enter"_s << 1;
    QTest::newRow("double click") << u"double click"_s << 0;
    QTest::newRow("button") << u"button"_s << 1;
    QTest::newRow("record") << u"record"_s << 0;
  }
  void dialRequests() {
    QFETCH(QString, how);
    QFETCH(int, row);
    // Each way of dialling is tried with a call that is taken and one that is refused, on a new
    // Rig each time, because a taken call closes the window.
    for (bool taken : {true, false}) {
      Rig rig;
      rig.dialTaken = taken;
      rig.open();
      rig.select(row);
      if (how == u"Enter"_s) {
        QTest::keyClick(rig.list(), Qt::Key_Return);
      } else if (how == u"double click"_s) {
        QTreeWidget* list = rig.list();
        // A double click has to hit the row itself, so it is aimed at the middle of the item's
        // rectangle and sent to the viewport, whose coordinates that rectangle uses.
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
      } else {
        rig.child<QPushButton>(how == u"record"_s ? u"record"_s : u"dial"_s)->click();
      }
      const QList<DirectoryEntry>& asked = how == u"record"_s ? rig.recorded : rig.dialled;
      // One request over both lists: the action neither dials twice nor reaches the other callback
      // as well.
      QCOMPARE(rig.dialled.size() + rig.recorded.size(), 1);
      QCOMPARE(asked.size(), 1);
      QCOMPARE(asked.first().name, row == 0 ? u"Our BBS"_s : u"Raw host"_s);
      // Dialing leaves the entry's steps as they were.
      QCOMPARE(asked.first().steps.size(), row == 0 ? 2 : 0);
      // A call on its way closes the window; a refused one leaves it open.
      QCOMPARE(rig.window->isVisible(), !taken);
      QCOMPARE(fileBytes(rig.path), kBook);
    }
  }

  // A file that cannot be read whole is reported, and nothing can write it.
  void unreadableFileIsLeftAlone() {
    // 1,048,577 bytes, one more than 1 MiB.
    const QByteArray tooLong(1024 * 1024 + 1, 'x');
    Rig rig(tooLong);
    rig.open();
    QCOMPARE(rig.dialogs.count(), 1);
    QVERIFY2(rig.dialogs.records().first().text.endsWith(u"電話帳は変更できません。"_s),
             qPrintable(rig.dialogs.records().first().text));
    for (const QString& name : {u"add"_s, u"change"_s, u"remove"_s})
      QVERIFY(!rig.child<QPushButton>(name)->isEnabled());
    // Calls the method itself and then presses Delete, since a disabled button alone does not stop
    // these two ways in.
    rig.window->addEntry();
    QTest::keyClick(rig.list(), Qt::Key_Delete);
    // Neither way opened an entry dialog, and the file below is still the one written at the
    // start.
    QCOMPARE(rig.entryDialogs, 0);
    QCOMPARE(rig.rows(), QStringList{});
    QVERIFY(fileBytes(rig.path) == tooLong);
  }

  void keyboard() {
    Rig rig;
    rig.open();
    QCOMPARE(rig.window->focusWidget(), rig.list());
    const QStringList order{u"entries"_s, u"dial"_s,   u"record"_s, u"add"_s,
                            u"change"_s,  u"remove"_s, u"close"_s};
    QStringList chain;
    QWidget* c = rig.list();
    // Follows the focus chain from the list and notes the named widgets as they first appear,
    // passing over others in between. The chain is a ring, so the walk ends once all seven are
    // found, or after 100 steps if one is missing.
    for (int guard = 0; c && guard < 100 && chain.size() < order.size(); ++guard, c = c->nextInFocusChain())
      if (order.contains(c->objectName()) && !chain.contains(c->objectName())) chain << c->objectName();
    QCOMPARE(chain, order);
    QTest::keyClick(rig.list(), Qt::Key_Escape);
    QVERIFY(!rig.window->isVisible());
    // Escape ends the window as a cancel, and no dial or record request may come of it.
    QCOMPARE(rig.window->result(), int(QDialog::Rejected));
    QVERIFY(rig.dialled.isEmpty());
    QVERIFY(rig.recorded.isEmpty());
  }
};

QUORRIN_TEST(TestDirectoryWindow);
#include "tst_directory_window.moc"
