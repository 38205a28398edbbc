#include "common/recording_line.h"
#include "common/test_registry.h"
#include "common/view_points.h"
#include "common/virtual_clock.h"
#include "terminal/comm.h"
#include "terminal/find_bar.h"
#include "terminal/terminal_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The screen of a host's call (an xterm-class terminal, UTF-8) in a window
// with another control and a menu shortcut, as the main window has them.
struct HostScreen {
  VirtualClock clock;
  RecordingLine* line = nullptr;
  Comm comm{RecordingLine::makerInto(line), clock};
  TerminalView* view = qobject_cast<TerminalView*>(comm.view());
  QWidget window;
  QLineEdit* other = new QLineEdit(&window);
  QAction* help = new QAction(&window);
  int helpAsked = 0;
  bool active = false;

  explicit HostScreen(bool backspaceSendsDelete = true) {
    comm.setFontName(QStringLiteral("ＭＳ ゴシック"));
    comm.setFontSize(12);
    comm.setRows(6);
    comm.setColumns(30);
    comm.setFitToGrid(true);
    if (comm.OpenPort()) qFatal("the recording line does not open");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    window.addAction(help);
    QObject::connect(help, &QAction::triggered, [this] { ++helpAsked; });
    // The call comes up after the port opened, as a dialled one does.
    line->setCarrier(false);
    line->profile = {.kind = TerminalKind::Xterm, .backspaceSendsDelete = backspaceSendsDelete};
    line->text = {TextEncoding::Utf8, false};
    line->setCarrier(true);
    window.show();
    window.activateWindow();
    active = QTest::qWaitForWindowActive(&window);
    view->setFocus();
    QApplication::clipboard()->clear();
  }

  QByteArray take() { return std::exchange(line->written, {}); }
  QPoint boundary(int row, int column) const { return cellBoundary(*view, row, column); }
  QPoint centre(int row, int column) const { return cellCentre(*view, row, column); }
  void wheel(int row, int column, int notches, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(centre(row, column), view->mapToGlobal(centre(row, column)), {},
                      QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &event);
  }
};

}  // namespace

class TestHostInput : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // On a host's call the keys are the host's: the function keys and Alt too,
  // before any shortcut of the window; the program's own keys take Ctrl+Shift.
  void keysAreTheHosts() {
    HostScreen t;
    QVERIFY2(t.active, "the window did not become active");
    QCOMPARE(t.comm.terminalProfile().kind, TerminalKind::Xterm);
    QTest::keyClick(t.view, Qt::Key_F1);
    QCOMPARE(t.take(), QByteArray("\x1bOP"));
    QCOMPARE(t.helpAsked, 0);
    QTest::keyClick(t.view, Qt::Key_X, Qt::AltModifier);
    QCOMPARE(t.take(), QByteArray("\x1bx"));
    QTest::keyClick(t.view, Qt::Key_Home);
    QTest::keyClick(t.view, Qt::Key_Delete);
    QTest::keyClick(t.view, Qt::Key_Backspace);
    QCOMPARE(t.take(), QByteArray("\x1b[H\x1b[3~\x7f"));
    // The host's application cursor keys.
    t.comm.DisplayText(QStringLiteral("\x1b[?1h"));
    QTest::keyClick(t.view, Qt::Key_End);
    QCOMPARE(t.take(), QByteArray("\x1bOF"));

    // Ctrl+F is the host's; Ctrl+Shift+F finds.
    QTest::keyClick(t.view, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(t.take(), QByteArray("\x06"));
    QVERIFY(!t.view->findBar()->isVisible());
    QTest::keyClick(t.view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(t.view->findBar()->isVisible());
    QCOMPARE(t.take(), QByteArray());
    t.view->findBar()->hide();
    t.view->setFocus();

    // Shift+Tab is the host's and stays in the terminal; Ctrl+Tab leaves it.
    QTest::keyClick(t.view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(t.take(), QByteArray("\x1b[Z"));
    QCOMPARE(t.window.focusWidget(), t.view);
    QTest::keyClick(t.view, Qt::Key_A);
    QCOMPARE(t.take(), QByteArray("a"));
    QTest::keyClick(t.view, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(t.window.focusWidget(), t.other);
    QCOMPARE(t.take(), QByteArray());
  }

  // Shift+Tab sends nothing to the service and leaves the focus where it is,
  // so the keys typed after it still reach the line.
  void shiftTabStaysOnTheService() {
    HostScreen t;
    QVERIFY2(t.active, "the window did not become active");
    t.line->setCarrier(false);
    QTest::keyClick(t.view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(t.window.focusWidget(), t.view);
    QTest::keyClick(t.view, Qt::Key_A);
    QCOMPARE(t.take(), QByteArray("a"));
  }

  // Shift+PageUp pages through the scrollback here, as xterm keeps it.
  void scrollbackKeysStayHere() {
    HostScreen t;
    QString text;
    for (int i = 1; i <= 20; ++i) text += QStringLiteral("%1\r\n").arg(i);
    t.comm.DisplayText(text);
    QTest::keyClick(t.view, Qt::Key_PageUp, Qt::ShiftModifier);
    QVERIFY(t.view->scrollOffset() > 0);
    QTest::keyClick(t.view, Qt::Key_PageUp);
    QCOMPARE(t.take(), QByteArray("\x1b[5~"));
    QCOMPARE(t.view->scrollOffset(), 0);
  }

  void backspaceForAHostThatErasesWithBs() {
    HostScreen t(false);
    QTest::keyClick(t.view, Qt::Key_Backspace);
    QCOMPARE(t.take(), QByteArray("\x08"));
  }

  // While the host asks for the mouse, clicks and the wheel are reported;
  // with Shift the mouse selects here, and the right button copies as ever
  // once the host stops asking.
  void mouseWhileTheHostAsks() {
    HostScreen t;
    QSignalSpy buttons(&t.comm, &Comm::mouseButton);
    QSignalSpy typed(&t.comm, &Comm::userTyped);
    t.comm.DisplayText(QStringLiteral("hello world\x1b[?1002h\x1b[?1006h"));
    QTest::mousePress(t.view, Qt::LeftButton, {}, t.centre(0, 1));
    QTest::mouseMove(t.view, t.centre(0, 4));
    QTest::mouseRelease(t.view, Qt::LeftButton, {}, t.centre(0, 4));
    QCOMPARE(t.take(), QByteArray("\x1b[<0;2;1M\x1b[<32;5;1M\x1b[<0;5;1m"));
    QCOMPARE(t.comm.SelectionLength(), 0);
    QTest::mouseClick(t.view, Qt::RightButton, Qt::ControlModifier, t.centre(2, 0));
    QCOMPARE(t.take(), QByteArray("\x1b[<18;1;3M\x1b[<18;1;3m"));
    t.wheel(1, 1, -1);
    QCOMPARE(t.take(), QByteArray("\x1b[<65;2;2M"));
    QVERIFY(buttons.isEmpty());
    // Reports are not typing: a login that watches the keys does not see them.
    QVERIFY(typed.isEmpty());

    QTest::mousePress(t.view, Qt::LeftButton, Qt::ShiftModifier, t.boundary(0, 0));
    QTest::mouseMove(t.view, t.boundary(0, 5));
    QTest::mouseRelease(t.view, Qt::LeftButton, Qt::ShiftModifier, t.boundary(0, 5));
    QCOMPARE(t.take(), QByteArray());
    QCOMPARE(t.comm.SelectedText(), QStringLiteral("hello"));
    // With Shift the wheel pages through the scrollback; a click goes to the host's screen again.
    t.comm.DisplayText(QStringLiteral("\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"));
    t.wheel(1, 1, 1, Qt::ShiftModifier);
    QVERIFY(t.view->scrollOffset() > 0);
    QCOMPARE(t.take(), QByteArray());
    QTest::mouseClick(t.view, Qt::LeftButton, {}, t.centre(3, 2));
    QCOMPARE(t.view->scrollOffset(), 0);
    QCOMPARE(t.take(), QByteArray("\x1b[<0;3;4M\x1b[<0;3;4m"));

    t.comm.DisplayText(QStringLiteral("\x1b[?1002l"));
    QTest::mouseClick(t.view, Qt::RightButton, {}, t.centre(0, 1));
    QCOMPARE(t.take(), QByteArray());
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0).at(0).toInt(), 1);
    QCOMPARE(buttons.at(1).at(0).toInt(), 2);
  }

  // The service's terminal reports no mouse, whatever it was sent.
  void noMouseReportsOnTheService() {
    HostScreen t;
    t.line->setCarrier(false);
    QCOMPARE(t.comm.terminalProfile().kind, TerminalKind::Service);
    t.comm.DisplayText(QStringLiteral("text\x1b[?1000h"));
    QSignalSpy buttons(&t.comm, &Comm::mouseButton);
    QTest::mouseClick(t.view, Qt::RightButton, {}, t.centre(0, 1));
    QTest::mouseClick(t.view, Qt::MiddleButton, {}, t.centre(0, 1));
    QCOMPARE(t.take(), QByteArray());
    QCOMPARE(buttons.size(), 2);
  }

  // What the user pastes is bracketed while the host asks for it; what the
  // input method commits is typing.
  void pastesAreBracketedWhenAsked() {
    HostScreen t;
    QApplication::clipboard()->setText(QStringLiteral("ls\x1b[201~ -l"));
    t.comm.DisplayText(QStringLiteral("\x1b[?2004h"));
    QTest::mouseClick(t.view, Qt::MiddleButton, {}, t.centre(1, 1));
    QCOMPARE(t.take(), QByteArray("\x1b[200~ls -l\x1b[201~"));
    QTest::keyClick(t.view, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(t.take(), QByteArray("\x1b[200~ls -l\x1b[201~"));
    t.comm.PasteText(QStringLiteral("日本\r"));
    QCOMPARE(t.take(), QByteArray("\x1b[200~\xe6\x97\xa5\xe6\x9c\xac\r\x1b[201~"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本語"));
    QCoreApplication::sendEvent(t.view, &commit);
    QCOMPARE(t.take(), QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
    t.comm.DisplayText(QStringLiteral("\x1b[?2004l"));
    t.comm.PasteText(QStringLiteral("ls\r"));
    QCOMPARE(t.take(), QByteArray("ls\r"));
  }

  void focusIsReportedWhenAsked() {
    HostScreen t;
    QVERIFY2(t.active, "the window did not become active");
    t.other->setFocus();
    t.view->setFocus();
    QCOMPARE(t.take(), QByteArray());
    t.comm.DisplayText(QStringLiteral("\x1b[?1004h"));
    t.other->setFocus();
    t.view->setFocus();
    QCOMPARE(t.take(), QByteArray("\x1b[O\x1b[I"));
  }
};

QUORRIN_TEST(TestHostInput);
#include "tst_host_input.moc"
