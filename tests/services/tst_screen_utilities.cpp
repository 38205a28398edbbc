/*
 * Runs the clear, copy, memo and manual commands of ScreenUtilities against a real Comm and its
 * TerminalView, while dialogs, desktop and help viewer are fakes that record what they were asked.
 * Each test builds its own Fixture, puts text on the screen or files in temporary folders, calls a
 * command and then reads back the recorded boxes, the screen rows, the clipboard or the recorded
 * paths. A scripted answer has to be queued before the command that asks for it. The clipboard
 * belongs to the whole process, so the copy tests first set it to a known text.
 */
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "core/clock.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "platform/desktop.h"
#include "services/help_viewer.h"
#include "services/screen_utilities.h"
#include "terminal/comm.h"
#include "terminal/terminal_view.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the path before answering, so a start that is made to fail is still listed in `opened`.
class FakeDesktop final : public Desktop {
 public:
  bool openTextEditor(const QString& filePath) override {
    opened.append(filePath);
    return starts;
  }
  void beep() override {}

  bool starts = true;
  QStringList opened;
};

// Like FakeDesktop, notes the request first and then returns the scripted result, so a failing
// viewer still shows which manual it was given.
class FakeHelp final : public HelpViewer {
 public:
  bool show(const QString& manualPath) override {
    shown.append(manualPath);
    return works;
  }
  void close() override {}

  bool works = true;
  QStringList shown;
};

// Declaration order matters here: members are built from top to bottom, and `utilities` comes last
// because its initialiser uses the members above it. Destruction runs the other way, so
// `utilities` goes before anything it was given.
struct Fixture {
  QTemporaryDir home;
  SystemClock clock;
  // The LineFactory is empty because no test here opens a line; text reaches the screen through
  // DisplayText.
  Comm comm{LineFactory{}, clock};
  ScriptedDialogs dialogs;
  FakeDesktop desktop;
  FakeHelp help;
  QTemporaryDir installed;  // stands for the installed data folder
  // `home` plays the program's directory and `installed` the only fallback. Both start empty, so a
  // manual exists only where a test creates one.
  ScreenUtilities utilities{{.comm = comm,
                             .dialogs = dialogs,
                             .desktop = desktop,
                             .help = help,
                             .programDir = home.path(),
                             .window = nullptr,
                             .manualFallbacks = {installed.path()}}};

  // The screen's rows down to the last one holding text.
  QStringList screenRows() const {
    // Trailing blank rows are dropped but blank rows between texts are kept. A cleared screen
    // therefore gives an empty list, whatever the number of rows on the screen.
    const Screen& screen = comm.terminal().screen();
    QStringList rows;
    for (int row = 0; row < screen.rows(); ++row) rows << rowText(screen, row);
    while (!rows.isEmpty() && rows.constLast().isEmpty()) rows.removeLast();
    return rows;
  }

  // Drags the left button over the screen from one cell boundary to another.
  void select(int fromRow, int fromColumn, int toRow, int toColumn) {
    auto* view = qobject_cast<TerminalView*>(comm.view());
    const QSize cell = view->cellSize();
    // Horizontally the point lies exactly on the boundary left of `column`, vertically in the
    // middle of the row, so rounding cannot push it into a neighbouring row. With cells of 8 by 16
    // pixels, row 1 and column 2 give kMargin + 16 and kMargin + 24.
    auto at = [&](int row, int column) {
      return QPoint(TerminalView::kMargin + column * cell.width(),
                    TerminalView::kMargin + row * cell.height() + cell.height() / 2);
    };
    const QPoint end = at(toRow, toColumn);
    QTest::mousePress(view, Qt::LeftButton, {}, at(fromRow, fromColumn));
    // The move is built by hand so that it reports the left button as held. For a move event the
    // button that caused it is NoButton, and the held ones go in the separate set of buttons.
    QMouseEvent move(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the drag has reached `end` by the time the
    // button is released.
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
  }
};

}  // namespace

class TestScreenUtilities : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void clearScreenAsksFirst_data() {
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("yes") << Dialogs::Answer::Yes << true;
    QTest::newRow("no") << Dialogs::Answer::No << false;
  }
  void clearScreenAsksFirst() {
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, cleared);
    Fixture f;
    // A capture file name is set only so that the last check can show that clearing the screen
    // leaves it alone, whichever answer is given.
    const QString log = QDir(f.home.path()).filePath(QStringLiteral("F261216.log"));
    QVERIFY(f.comm.setCaptureFileName(log));
    f.comm.DisplayText(QStringLiteral("ＮＩＦＴＹ\r\nOK"));
    const QStringList before = f.screenRows();
    // Checks the starting screen first; otherwise the "yes" case could pass on a screen that never
    // held text.
    QCOMPARE(before, (QStringList{QStringLiteral("ＮＩＦＴＹ"), QStringLiteral("OK")}));
    // The answer is queued before clearScreen(), which asks its question during the call.
    f.dialogs.answerNext(answer);

    f.utilities.clearScreen();

    QCOMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Question);
    QCOMPARE(box.title, QStringLiteral("通信画面の消去"));
    QCOMPARE(box.text, QStringLiteral("表示されている通信画面を\n消去してもよろしいですか"));
    QCOMPARE(box.buttons, Dialogs::Buttons::YesNo);
    // Yes leaves no row with text, which screenRows() reports as an empty list; No must leave both
    // rows as they were.
    QCOMPARE(f.screenRows(), cleared ? QStringList{} : before);
    QCOMPARE(f.comm.CaptureFileName(), log);
  }

  void copyWithNothingSelectedSaysSoAndKeepsTheClipboard() {
    Fixture f;
    f.comm.DisplayText(QStringLiteral("some text"));
    // A known text makes an unwanted write visible: emptying the clipboard would fail the last
    // check just as overwriting it would.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    f.utilities.copySelection();

    QCOMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Critical);
    QCOMPARE(box.title, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞCOPY"));
    QCOMPARE(box.text, QStringLiteral("画面から文字列を選択して下さい。"));
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }

  void copyPutsTheSelectionOnTheClipboard_data() {
    // QRect only carries two corners here. Built from two points it returns the same numbers from
    // left(), top(), right() and bottom(), and it does not swap corners that are given backwards.
    QTest::addColumn<QRect>("cells");  // from (left, top) to (right, bottom): column and row boundaries
    QTest::addColumn<QString>("copied");
    // Full-width characters take two columns each, so Ｆ starts at column 4 and Ｙ covers columns 8
    // and 9. Boundary 9 cuts Ｙ in half, and the whole character is still expected.
    QTest::newRow("part of a line") << QRect(QPoint(4, 0), QPoint(9, 0)) << QStringLiteral("ＦＴＹ");
    // The first row is expected without padding up to the screen's width, then CR LF, then the
    // five columns before boundary 5 of the second row.
    QTest::newRow("across lines, as the screen ends them")
        << QRect(QPoint(0, 0), QPoint(5, 1)) << QStringLiteral("ＮＩＦＴＹ\r\nServe");
    // In "Serve Serve" the columns from boundary 2 to 7 hold "rve S". The drag starts at the right
    // end, yet the text is expected in reading order.
    QTest::newRow("dragged backwards") << QRect(QPoint(7, 1), QPoint(2, 1)) << QStringLiteral("rve S");
  }
  void copyPutsTheSelectionOnTheClipboard() {
    QFETCH(QRect, cells);
    QFETCH(QString, copied);
    Fixture f;
    f.comm.DisplayText(QStringLiteral("ＮＩＦＴＹ\r\nServe Serve"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // select() takes the row before the column, hence top before left and bottom before right.
    f.select(cells.top(), cells.left(), cells.bottom(), cells.right());
    // Checking the selection before copying tells a failed drag apart from a failed copy.
    QCOMPARE(f.comm.SelectedText(), copied);

    f.utilities.copySelection();

    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(f.dialogs.count(), 0);
  }

  void memoStartsOneEditorEachTime() {
    Fixture f;
    for (int i = 0; i < 3; ++i) f.utilities.openMemo();
    // Three calls must give three entries, each an empty path: the memo opens the editor without a
    // file, and an earlier start does not block a later one.
    QCOMPARE(f.desktop.opened, (QStringList{QString(), QString(), QString()}));
    QCOMPARE(f.dialogs.count(), 0);
  }

  void memoThatCannotStartIsReported() {
    Fixture f;
    f.desktop.starts = false;
    f.utilities.openMemo();
    QCOMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
    QCOMPARE(box.title, QStringLiteral("メモ帳"));
    QCOMPARE(box.text,
             QStringLiteral("テキストエディタを起動できませんでした。\n"
                            "使うエディタのコマンドを環境変数 QUORRIN_EDITOR に指定してください。"));
  }

  void missingManualNamesItsPlace() {
    Fixture f;
    f.utilities.openManual();
    // With no manual in either folder the viewer is not called at all. The box names the place in
    // the program's directory, not the fallback folder.
    QVERIFY(f.help.shown.isEmpty());
    QCOMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
    QCOMPARE(box.title, QStringLiteral("ﾍﾙﾌﾟ"));
    QCOMPARE(box.text,
             QStringLiteral("ヘルプファイルが見つかりません。\nマニュアルを次の場所に置いてください。\n") +
                 QDir(f.home.path()).filePath(QStringLiteral("quorrin23.html")));
  }

  void presentManualIsShown_data() {
    QTest::addColumn<bool>("viewerWorks");
    QTest::newRow("shown") << true;
    QTest::newRow("viewer fails") << false;
  }
  void presentManualIsShown() {
    QFETCH(bool, viewerWorks);
    Fixture f;
    f.help.works = viewerWorks;
    const QString manual = QDir(f.home.path()).filePath(QStringLiteral("quorrin23.html"));
    QFile file(manual);
    // An empty file is enough, since the fake viewer never reads it; only its presence at this
    // path counts.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    f.utilities.openManual();

    // Holds in both rows, because the fake records the path even when it then reports failure.
    // Only the number of boxes differs.
    QCOMPARE(f.help.shown, QStringList{manual});
    QCOMPARE(f.dialogs.count(), viewerWorks ? 0 : 1);
    if (!viewerWorks)
      QCOMPARE(f.dialogs.records().constFirst().text,
               QStringLiteral("ヘルプファイル %1 を開けませんでした。").arg(manual));
  }

  // The program's directory first, then the installed data folder.
  void manualIsLookedForInOrder_data() {
    QTest::addColumn<bool>("inProgramDir");
    QTest::addColumn<bool>("installed");
    // Names the folder expected to win, as the temporary paths are not known until the Fixture
    // exists.
    QTest::addColumn<QString>("found");
    QTest::newRow("both") << true << true << QStringLiteral("home");
    QTest::newRow("installed only") << false << true << QStringLiteral("installed");
    QTest::newRow("program directory only") << true << false << QStringLiteral("home");
  }
  void manualIsLookedForInOrder() {
    QFETCH(bool, inProgramDir);
    QFETCH(bool, installed);
    QFETCH(QString, found);
    Fixture f;
    // QVERIFY leaves the function it stands in with a plain return, so this lambda has to return
    // nothing. The file is closed when `file` goes out of scope, before the manual is looked for.
    auto place = [](const QTemporaryDir& dir) {
      QFile file(QDir(dir.path()).filePath(QStringLiteral("quorrin23.html")));
      QVERIFY(file.open(QIODevice::WriteOnly));
    };
    if (inProgramDir) place(f.home);
    if (installed) place(f.installed);

    f.utilities.openManual();

    const QString folder = found == QStringLiteral("home") ? f.home.path() : f.installed.path();
    QCOMPARE(f.help.shown, QStringList{QDir(folder).filePath(QStringLiteral("quorrin23.html"))});
    QCOMPARE(f.dialogs.count(), 0);
  }
};

QUORRIN_TEST(TestScreenUtilities);
#include "tst_screen_utilities.moc"
