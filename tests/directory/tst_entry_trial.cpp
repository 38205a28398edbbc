#include "common/find_control.h"
#include "common/log_fixture.h"
#include "common/memory_secret_store.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "directory/entry_dialog.h"
#include "directory/trial_pane.h"
#include "directory/trial_text.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

DirectoryEntry testHost() {
  DirectoryEntry entry;
  entry.name = u"Test host"_s;
  entry.target = *parseBookTarget(u"127.0.0.1:4321,raw"_s);
  entry.steps = {{u"login:"_s, u"guest"_s, {}, LoginStep::kDefaultLimitMs, {}},
                 {u"Password:"_s, {}, u"phonebook/t-2"_s, LoginStep::kDefaultLimitMs, {}},
                 {u"Select [1-2]:"_s, u"1"_s, {}, LoginStep::kDefaultLimitMs, {}}};
  return entry;
}

// The entry dialog over a program directory's LOG folder, holding `log` as the day's log.
struct TrialRig {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  MemorySecretStore secrets;
  QString logs = dir.filePath(u"LOG"_s);
  int taken = 0;
  std::unique_ptr<EntryDialog> dialog;

  explicit TrialRig(const QString& log, const DirectoryEntry& entry = testHost()) {
    secrets.write(u"phonebook/t-2"_s, QString::fromLatin1("s3cret-Pw"));
    if (!log.isEmpty() &&
        !(QDir().mkpath(logs) && writeLog(QDir(logs).filePath(u"F250612.log"_s), logFixture(log))))
      qFatal("log not written");
    dialog = std::make_unique<EntryDialog>(
        entry, u"接続先の変更"_s,
        [this](const DirectoryEntry&) {
          ++taken;
          return QString();
        },
        dialogs, secrets, logs);
    dialog->show();
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog.get())) qFatal("the dialog is not active");
  }

  template <typename T = QWidget>
  T* child(const QString& name) const {
    return findControl<T>(dialog.get(), name);
  }
  QTreeWidget* rows() const { return child<QTreeWidget>(u"trialSteps"_s); }
  QTableWidget* table() const { return child<QTableWidget>(u"steps"_s); }
  QString summary() const { return child<QLabel>(u"trialSummary"_s)->text(); }
  void tryIt() const { child<QPushButton>(u"tryLogin"_s)->click(); }
  QStringList row(int r) const {
    QStringList cells;
    for (int c = 0; c < TrialPane::Columns; ++c) cells << rows()->topLevelItem(r)->text(c);
    return cells;
  }
};

QString accessible(QWidget* widget, QAccessible::Text text) {
  return QAccessible::queryAccessibleInterface(widget)->text(text);
}

}  // namespace

// "試す" in the entry dialog: the steps as the table holds them, tried
// against the last call to the host in the logs, shown step by step.
class TestEntryTrial : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each step where it matched, its line (a secret as ●●●, never read from
  // the store), and where the login stops; the rows take the focus on that
  // step, and a screen reader hears the list's name and the summary.
  void showsEachStep() {
    TrialRig rig(u"day"_s);
    QVERIFY(rig.child<QWidget>(u"trialPane"_s)->isHidden());
    rig.tryIt();
    QVERIFY(rig.child<QWidget>(u"trialPane"_s)->isVisible());
    const QString summary =
        u"F250612.log の、最後に 127.0.0.1:4321 にかけてつながった記録（ATDT 127.0.0.1:4321）で試しました。"
        u"手順 3/3 で止まります: ログイン拒否の文字「Login incorrect」が来ます。"_s;
    QCOMPARE(rig.summary(), summary);
    QCOMPARE(rig.rows()->topLevelItemCount(), 3);
    QCOMPARE(rig.row(0), (QStringList{u"1"_s, u"login:"_s, u"合いました"_s, u"guest"_s,
                                      u"… caller 2. It is 12:02.⏎「login:」 guest⏎Password: ⏎Login …"_s}));
    QCOMPARE(rig.row(1).mid(0, 4), (QStringList{u"2"_s, u"Password:"_s, u"合いました"_s, kHiddenSend}));
    QCOMPARE(rig.row(2),
             (QStringList{u"3"_s, u"Select [1-2]:"_s, u"ログイン拒否の文字「Login incorrect」が来ます"_s,
                          QString(), u"…login: guest⏎Password: ⏎「Login incorrect」⏎login: ⏎OK⏎"_s}));
    QCOMPARE(rig.secrets.reads(), 0);
    QCOMPARE(rig.dialogs.count(), 0);
    QCOMPARE(QApplication::focusWidget(), rig.rows());
    QCOMPARE(rig.rows()->currentItem(), rig.rows()->topLevelItem(2));
    QCOMPARE(accessible(rig.rows(), QAccessible::Name), u"試した結果"_s);
    QCOMPARE(accessible(rig.rows(), QAccessible::Description), summary);
    // Each row is read cell by cell, its number as the step's.
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(rig.rows())->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->cellAt(2, TrialPane::Number)->text(QAccessible::Name), u"手順 3"_s);
    QCOMPARE(cells->cellAt(2, TrialPane::Outcome)->text(QAccessible::Name),
             rig.row(2).at(TrialPane::Outcome));
    for (const QString& cell : rig.row(1)) QVERIFY2(!cell.contains(u"s3cret"_s), qPrintable(cell));
  }

  // The login mended in the table and tried again, without a call; the step
  // where it waited is chosen from the results to be edited. Nothing is saved.
  void mendAndTryAgain() {
    TrialRig rig(u"still_up"_s);
    rig.tryIt();
    QCOMPARE(rig.summary().section(u'。', 1), u"手順 3/3 で「Select [1-2]:」を待ったままになります。"_s);
    QCOMPARE(
        rig.row(2).mid(2),
        (QStringList{u"来ません（30 秒待って止まります）"_s, QString(),
                     u"最後に来た文字: …st⏎Password: ⏎Last login: call 0⏎Main menu⏎1) News  2) Mail⏎"_s}));
    // Enter chooses the step; it does not close the dialog.
    QTest::keyClick(rig.rows(), Qt::Key_Return);
    QCOMPARE(rig.table()->currentRow(), 2);
    QCOMPARE(QApplication::focusWidget(), rig.table());
    QVERIFY(rig.dialog->isVisible());
    rig.table()->item(2, EntryDialog::WaitFor)->setText(u"Main menu"_s);
    rig.tryIt();
    QCOMPARE(rig.summary().section(u'。', 1), u"すべての手順が合い、ログインできます。"_s);
    QCOMPARE(rig.row(2).mid(0, 4), (QStringList{u"3"_s, u"Main menu"_s, u"合いました"_s, u"1"_s}));
    // The host's colours are not shown.
    QCOMPARE(rig.row(2).last(), u"…rd: ⏎Last login: call 0⏎「Main menu」⏎1) News  2) Mail⏎"_s);
    QCOMPARE(rig.taken, 0);
    QCOMPARE(rig.secrets.reads(), 0);
  }

  // What the pane says when there is nothing to try, or the table holds what the file could not.
  void nothingToTry_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("limit");  // typed into the first step's limit; empty: left as it is
    QTest::addColumn<QString>("summary");
    const QString none =
        u"通信ログに、127.0.0.1:4321 にかけてつながった記録がありません。一度かけてから試してください。"_s;
    QTest::newRow("no logs") << QString() << QString() << QString() << none;
    QTest::newRow("no call to the host")
        << u"day"_s << u"127.0.0.1:4322"_s << QString() << QString(none).replace(u"4321"_s, u"4322"_s);
    QTest::newRow("a limit the file cannot hold")
        << u"day"_s << QString() << u"0"_s << u"待つ時間は 1 秒から 3600 秒までです。"_s;
    QTest::newRow("an address that is none")
        << u"day"_s << u"no host here"_s << QString()
        << u"接続先「no host here」はホスト名か IP アドレスとポート番号ではありません。"_s;
  }
  void nothingToTry() {
    QFETCH(QString, log);
    QFETCH(QString, address);
    QFETCH(QString, limit);
    QFETCH(QString, summary);
    TrialRig rig(log);
    if (!address.isEmpty()) rig.child<QLineEdit>(u"address"_s)->setText(address);
    if (!limit.isEmpty()) rig.table()->item(0, EntryDialog::Limit)->setText(limit);
    rig.tryIt();
    QCOMPARE(rig.summary(), summary);
    QCOMPARE(accessible(rig.rows(), QAccessible::Description), summary);
    QCOMPARE(rig.rows()->topLevelItemCount(), 0);
    QCOMPARE(QApplication::focusWidget(), rig.rows());
  }

  // The host's text as the pane shows it: escape sequences and controls left out, line ends marked.
  void hostTextShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("colours") << u"\x1b[1;33mWelcome\x1b[0m to"_s << u"Welcome to"_s;
    QTest::newRow("a window title") << u"\x1b]0;host: ~\x07login:"_s << u"login:"_s;
    QTest::newRow("a title ended by ST") << u"\x1b]2;x\x1b\\$ "_s << u"$ "_s;
    QTest::newRow("a character set") << u"\x1b(Bmenu"_s << u"menu"_s;
    QTest::newRow("line ends") << u"a\r\nb\rc\nd\r\r\n"_s << u"a⏎b⏎c⏎d⏎⏎"_s;
    QTest::newRow("other controls") << u"a\tb\x07\x08\x7f\x9b"_s << u"a b"_s;
    QTest::newRow("an escape cut short") << u"menu\x1b["_s << u"menu"_s;
    QTest::newRow("kept as it came") << u"パスワード: \uFFFD"_s << u"パスワード: \uFFFD"_s;
  }
  void hostTextShown() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(shownHostText(text), shown);
  }
};

QUORRIN_TEST(TestEntryTrial);
#include "tst_entry_trial.moc"
