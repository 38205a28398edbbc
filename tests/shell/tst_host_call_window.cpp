#include "common/mainx_fixture.h"
#include "common/recording_line.h"
#include "common/test_registry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// The main window on a line whose call, once up, is a host's: an
// xterm-class terminal in UTF-8, as the network modem's calls are.
struct HostCallWindow {
  RecordingLine* line = nullptr;
  MainxFixture f{{}, [this](Clock&, const QString&) {
                   auto made = std::make_unique<RecordingLine>();
                   line = made.get();
                   made->profile.kind = TerminalKind::Xterm;
                   made->text = {TextEncoding::Utf8, false};
                   made->setCarrier(false);
                   return made;
                 }};

  Mainx& w() { return f.w(); }
  QAction* item(const char* name) { return w().findChild<QAction*>(QString::fromLatin1(name)); }
  QString key(const char* name) { return item(name)->shortcut().toString(QKeySequence::PortableText); }
  QWidget* terminal() { return w().comm().view(); }
  QWidget* panel() { return w().findChild<QWidget*>(QStringLiteral("SSPanel1")); }
  QSize grid() { return {w().comm().Columns(), w().comm().Rows()}; }
  QByteArray take() { return std::exchange(line->written, {}); }
  // The grid, the terminal and the side panel lie side by side inside the window.
  bool laidOutSideBySide() {
    const QRect client = w().centralWidget()->rect();
    return panel()->isVisible() && client.contains(terminal()->geometry()) &&
           client.contains(panel()->geometry()) &&
           panel()->geometry().left() > terminal()->geometry().right();
  }
  bool start() {
    w().showOnScreen();
    if (!f.clock.runUntil([this] { return w().firstLayoutDone(); }, 60'000)) return false;
    line->setCarrier(true);
    return f.clock.runUntil(
        [this] { return w().comm().terminalProfile().xterm() && key("m_manual") != QStringLiteral("F1"); },
        60'000);
  }
};

}  // namespace

// The main window while a host's call is up: its keys and its size.
class TestHostCallWindow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The keys typed in the terminal are the host's; the program's shortcuts
  // take Ctrl+Shift and the menus show them so; all comes back with the service's.
  void programKeysTakeCtrlShift() {
    HostCallWindow t;
    QVERIFY(t.start());
    QVERIFY(QTest::qWaitForWindowActive(&t.w()));
    QCOMPARE(t.key("m_manual"), QStringLiteral("Ctrl+Shift+F1"));
    QCOMPARE(t.key("M_dir"), QStringLiteral("Ctrl+Shift+F2"));
    QCOMPARE(t.key("M_hostClip"), QStringLiteral("Ctrl+Shift+S"));
    QCOMPARE(t.key("m_clip"), QString());
    QVERIFY(t.item("M_hostClip")->isVisible());
    QVERIFY(t.item("M_hostClip")->isEnabled());

    QSignalSpy manual(t.item("m_manual"), &QAction::triggered);
    t.take();
    QTest::keyClick(t.terminal(), Qt::Key_F1);
    QTest::keyClick(t.terminal(), Qt::Key_F2);
    QTest::keyClick(t.terminal(), Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(t.terminal(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(t.take(), QByteArray("\x1bOP\x1bOQ\x1bt\x13"));
    QCOMPARE(manual.size(), 0);
    QVERIFY(!t.w().findChild<QMenu*>(QStringLiteral("M_com"))->isVisible());
    QTest::keyClick(t.terminal(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(manual.size(), 1);
    QCOMPARE(t.take(), QByteArray());

    // The clipboard goes to the host as typed lines, bracketed as the host asks.
    QApplication::clipboard()->setText(QStringLiteral("echo 1\necho 2"));
    t.w().comm().DisplayText(QStringLiteral("\x1b[?2004h"));
    t.item("M_hostClip")->trigger();
    QCOMPARE(t.take(), QByteArray("\x1b[200~echo 1\recho 2\x1b[201~"));

    t.line->setCarrier(false);
    QVERIFY(t.f.clock.runUntil([&] { return t.key("m_manual") == QStringLiteral("F1"); }, 60'000));
    QCOMPARE(t.key("M_dir"), QStringLiteral("F2"));
    QCOMPARE(t.key("m_clip"), QStringLiteral("Ctrl+S"));
    QCOMPARE(t.key("M_hostClip"), QString());
    QVERIFY(!t.item("M_hostClip")->isVisible());
    t.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.w()));
    QTest::keyClick(t.terminal(), Qt::Key_F1);
    QCOMPARE(manual.size(), 2);
  }

  // The grid fills the room beside the side panel at every size, and the
  // host is told each new size once; after the call the first layout's grid
  // and panel come back.
  void gridFollowsTheWindow() {
    HostCallWindow t;
    const auto before = [&] {
      t.w().showOnScreen();
      return t.f.clock.runUntil([&] { return t.w().firstLayoutDone(); }, 60'000);
    };
    QVERIFY(before());
    const QSize first = t.grid();
    const QRect firstPanel = t.panel()->geometry();
    t.line->setCarrier(true);
    QVERIFY(t.f.clock.runUntil([&] { return t.grid() != first; }, 60'000));
    QVERIFY(t.laidOutSideBySide());
    QCOMPARE(t.line->windowSizes.constLast(), t.grid());
    const QSize maximised = t.grid();

    t.w().showNormal();
    t.w().resize(700, 500);
    QVERIFY(t.f.clock.runUntil([&] { return t.grid().width() < first.width(); }, 60'000));
    QVERIFY(t.laidOutSideBySide());
    const QSize small = t.grid();
    QCOMPARE(t.line->windowSizes.constLast(), small);
    // A few pixels more than that is no other grid: the host hears nothing.
    const qsizetype told = t.line->windowSizes.size();
    t.w().resize(701, 501);
    t.f.clock.runFor(1000);
    QCOMPARE(t.grid(), small);
    QCOMPARE(t.line->windowSizes.size(), told);
    t.w().resize(900, 500);
    QVERIFY(t.f.clock.runUntil([&] { return t.grid().width() > small.width(); }, 60'000));
    QCOMPARE(t.grid().height(), small.height());
    QCOMPARE(t.line->windowSizes.size(), told + 1);
    QVERIFY(t.laidOutSideBySide());

    t.w().showOnScreen();
    QVERIFY(t.f.clock.runUntil([&] { return t.grid() == maximised; }, 60'000));
    t.line->setCarrier(false);
    QVERIFY(t.f.clock.runUntil([&] { return t.grid() == first; }, 60'000));
    QCOMPARE(t.panel()->geometry(), firstPanel);
    QVERIFY(t.panel()->isVisible());
    QVERIFY(t.w().comm().FitToGrid());
  }
};

QUORRIN_TEST(TestHostCallWindow);
#include "tst_host_call_window.moc"
