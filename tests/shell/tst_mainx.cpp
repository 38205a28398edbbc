/*
 * Builds the main window through MainxFixture and checks what it shows, opens, logs and asks.
 * MainxFixture::Home takes a function that edits the settings and, where given, one that prepares
 * the program's directory; a further fixture argument puts another line behind the ports. The
 * port, the lamps and the start-up dialogs are settled once the fixture exists, so tests check
 * them at once, whereas layout and automatic dialling need the window shown and a wait for
 * firstLayoutDone(). Host output and modem signals enter through f.sim, and dialogs end up as
 * records in f.dialogs, where their texts and number can be compared.
 */
#include "common/mainx_fixture.h"
#include "common/named_pipe.h"
#include "common/pseudo_terminal.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "connection/running_capture.h"
#include "core/cp932.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "shell/mainx.h"
#include "shell/presentation_states.h"
#include "shell/status_panels.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <optional>

namespace {

// The screen's rows down to the last one holding text.
QStringList screenRows(const Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  // Blank rows are dropped from the end only, so a blank row between two lines of text stays in
  // the result. The list is tested for being empty before constLast(), which needs an element; a
  // cleared screen therefore gives an empty list.
  QStringList rows;
  for (int row = 0; row < screen.rows(); ++row) rows << rowText(screen, row);
  while (!rows.isEmpty() && rows.constLast().isEmpty()) rows.removeLast();
  return rows;
}

// Stands in for a running capture: it joins the bytes of successive append() calls and keeps just
// the latest count shown. The window holds a plain pointer to it, so a test has to detach it
// before it goes out of scope.
class RecordingCapture final : public RunningCapture {
 public:
  void append(const QByteArray& bytes) override { bytes_ += bytes; }
  void showCount(qint64 bytes) override { count_ = bytes; }

  QByteArray bytes_;
  // Starts at -1, so a count that was not shown at all differs from a shown count of 0.
  qint64 count_ = -1;
};

// A serial device at `path` behind every port.
MainxFixture::LineMaker device(const QString& path) {
  // The path is captured by value because the returned function outlives this call. The port name
  // it is asked for is ignored, so whichever COM number the settings hold leads to the same
  // device.
  return [path](Clock&, const QString&) { return std::make_unique<SerialLine>(path); };
}

// The simulated modem with its power off.
std::unique_ptr<Line> switchedOffModem(Clock& clock, const QString&) {
  auto line = std::make_unique<SimLine>(clock);
  // Power goes off before the line is handed over, so the window finds no modem signals from the
  // moment it opens the port.
  line->setModemPowered(false);
  return line;
}

}  // namespace

// Each test builds its own fixture, so settings, files and dialog records do not carry over from
// one test to the next. Controls are looked up by object name, which makes those names part of
// what the tests fix: renaming a control breaks the lookup even if its caption stays.
class TestMainx : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Looks at the window as it stands after construction, before it is shown: captions, one
  // shortcut, a tooltip and an icon, the idle timer and the starting flags.
  void windowAndMenus() {
    MainxFixture f;
    Mainx& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorrin Ver2.3A"));
    QCOMPARE(w.findChild<QMenu*>(QStringLiteral("M_com"))->title(), QStringLiteral("通信(&T)"));
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("M_brk"))->text(), QStringLiteral("ﾌﾞﾚｲｸ送信(&B)"));
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("M_member"))->text(), QStringLiteral("会員情報(K)"));
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("m_net"))->text(),
             QStringLiteral("17.ｲﾝﾀｰﾈｯﾄ/他ﾈｯﾄ接続ｻｰﾋﾞｽ(&Q)"));
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("m_clip"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("Toolbar1_6"))->toolTip(), QStringLiteral("ＧＯコマンド"));
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("Toolbar1_2"))->icon().isNull());
    QVERIFY(w.findChild<QWidget*>(QStringLiteral("Comm1")));
    // The timer must have its interval set already but not be running yet.
    QVERIFY(!w.findChild<ClockTimer*>(QStringLiteral("Timer2"))->isActive());
    QCOMPARE(w.findChild<ClockTimer*>(QStringLiteral("Timer2"))->interval(), 50);
    QCOMPARE(w.flags().OnlineFlag, QStringLiteral("NO"));
    QCOMPARE(w.flags().UnreadMail, QStringLiteral("No"));
    QVERIFY(f.dialogs.records().isEmpty());
  }

  void loadStepOpensThePortFromTheSettings() {
    // The settings ask for port 2 with values chosen to be recognisable later, and the directory
    // gets a DOWN folder with a file in it. Making the working folders must then cope with one
    // that exists and leave its contents alone.
    MainxFixture f(MainxFixture::Home(
        [](Settings& s) {
          s.CommPort = 2;
          s.PortSettings = QStringLiteral("19200,n,8,1");
          s.ScreenBack = 1;
          s.ScreenFore = 14;
        },
        [](const QDir& dir) {
          QFile kept(dir.filePath(QStringLiteral("DOWN/kept.txt")));
          // A QVERIFY in here would return from the lambda only and let the test run on, so a
          // failed preparation ends the program with qFatal. The file object closes at the end of
          // the lambda, which puts the four bytes on disk before the test reads them back.
          if (!dir.mkdir(QStringLiteral("DOWN")) || !kept.open(QIODevice::WriteOnly) ||
              kept.write("kept") != 4)
            qFatal("DOWN/kept.txt not written");
        }));
    QFile kept(QDir(f.dir.path()).filePath(QStringLiteral("DOWN/kept.txt")));
    Mainx& w = *f.window;
    for (const char* folder : {"UP", "DOWN", "LOG"})
      QVERIFY(QDir(f.dir.path()).exists(QString::fromLatin1(folder)));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // The number the fixture was asked for is the CommPort from the settings, not a default.
    QCOMPARE(f.portAsked, 2);
    QVERIFY(w.comm().PortOpen());
    QCOMPARE(w.comm().LineSettings(), QStringLiteral("19200,n,8,1"));
    QVERIFY(w.comm().ReceiveNotify());
    QCOMPARE(w.comm().BackColour(), 1);
    QCOMPARE(w.comm().TextColour(), 14);
    // The font size is not among the values set above, so 12 is what the window takes without
    // being told.
    QCOMPARE(w.comm().FontSize(), 12.0);
    QCOMPARE(w.statusPanels().text(2), QStringLiteral("CS"));
    QVERIFY(f.dialogs.records().isEmpty());
  }

  // The window comes up and says why; nothing waits for a writer to the pipe.
  void settingsFileThatIsANamedPipe() {
    // Declared before the fixture so that it is destroyed after it: the pipe lasts as long as the
    // window does. It is filled inside the lambda because the path is known only there.
    std::optional<NamedPipe> pipe;
    MainxFixture f(MainxFixture::Home([](Settings&) {},
                                      [&pipe](const QDir& dir) {
                                        const QString file = dir.filePath(QStringLiteral("quorrin.ini"));
                                        // The settings file already exists at this point and has
                                        // to go first, since a named pipe cannot be made under a
                                        // name that is taken.
                                        if (!QFile::remove(file) || !pipe.emplace(file).made())
                                          qFatal("no named pipe made");
                                      }));
    // Opening a pipe for reading normally blocks until a writer appears, so a start-up that tried
    // it would hang here. The window must recognise the pipe beforehand, report it once and carry
    // on with the default settings.
    QVERIFY(!pipe->opened());
    QCOMPARE(f.dialogs.count(), 1);
    const QString text = f.dialogs.records().first().text;
    QVERIFY2(text.contains(QStringLiteral("quorrin.ini")) && text.contains(QStringLiteral("名前付きパイプ")),
             qPrintable(text));
    QCOMPARE(f.w().settings().PortSettings, Settings::defaults().PortSettings);
  }

  void modemSwitchedOffLeavesTheLampDarkAndDoesNotDial() {
    MainxFixture f(MainxFixture::Home([](Settings& s) { s.AutoDial = QStringLiteral("D_Yes"); }),
                   switchedOffModem);
    // The spy is connected before the window is shown, since automatic dialling is requested in
    // the course of the first layout and a later spy would miss it.
    QSignalSpy dials(f.window.get(), &Mainx::dialRequested);
    QCOMPARE(f.window->statusPanels().text(2), QString());
    f.window->showOnScreen();
    VTRY_VERIFY(f.window->firstLayoutDone());
    // A count of zero proves something only after the first layout is done, which is the point
    // where autoDialWithClearToSend sees its one request. Dialling by hand stays available.
    QCOMPARE(dials.count(), 0);
    QVERIFY(f.window->findChild<QAction*>(QStringLiteral("M_tel"))->isEnabled());
  }

  // The counterpart of the test above: same setting, but the default simulated modem is powered,
  // so exactly one dial request must come.
  void autoDialWithClearToSend() {
    MainxFixture f(MainxFixture::Home([](Settings& s) { s.AutoDial = QStringLiteral("D_Yes"); }));
    QSignalSpy dials(f.window.get(), &Mainx::dialRequested);
    f.window->showOnScreen();
    VTRY_VERIFY(f.window->firstLayoutDone());
    QCOMPARE(dials.count(), 1);
  }

  void missingDeviceIsReportedAndTheProgramGoesOnOffline() {
    MainxFixture f(MainxFixture::Home([](Settings& s) { s.AutoDial = QStringLiteral("D_Yes"); }),
                   device(QStringLiteral("/dev/quorrin-no-such-device")));
    // The report is there before the window is shown, so opening the port failed while the fixture
    // was being built. The text must name the device path and the --port option that maps COM1 to
    // another one.
    QCOMPARE(f.dialogs.count(), 1);
    const auto& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
    QVERIFY2(box.text.contains(QStringLiteral("/dev/quorrin-no-such-device")), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("8002")));
    QVERIFY(box.text.contains(QStringLiteral("--port COM1=")));
    QVERIFY(!f.window->comm().PortOpen());
    QCOMPARE(f.window->statusPanels().text(2), QString());

    QSignalSpy dials(f.window.get(), &Mainx::dialRequested);
    f.window->showOnScreen();
    VTRY_VERIFY(f.window->firstLayoutDone());
    // The settings ask for automatic dialling, yet without an open port no request may be made.
    QCOMPARE(dials.count(), 0);
    // The settings menu has to stay usable after the failure; ShowOfflineState is the state that
    // enables it.
    QVERIFY(f.window->findChild<QAction*>(QStringLiteral("m_set"))->isEnabled());
  }

  void vanishingDeviceIsReported() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    // The slave side of the pseudo terminal plays the serial device. It opens like a real one, and
    // closing the master later makes it vanish while in use.
    MainxFixture f({}, device(pty.slavePath()));
    QVERIFY(f.window->comm().PortOpen());
    QCOMPARE(f.window->statusPanels().text(2), QStringLiteral("CS"));
    pty.closeMaster();
    // The loss is noticed through the event loop, hence the wait. The checks after it do not wait,
    // so the port must be closed and the lamp dark by the time the report is seen.
    VTRY_COMPARE(f.dialogs.count(), 1);
    QVERIFY(f.dialogs.records().constFirst().text.contains(pty.slavePath()));
    QVERIFY(!f.window->comm().PortOpen());
    QCOMPARE(f.window->statusPanels().text(2), QString());
  }

  // The accepted range is 1 to 4: 0 and 5 lie just outside it on either side, and -1 covers a
  // negative number in the settings file.
  void portNumberOutOfRangeIsReportedOnce_data() {
    QTest::addColumn<int>("stored");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
  }
  void portNumberOutOfRangeIsReportedOnce() {
    QFETCH(int, stored);
    MainxFixture f(MainxFixture::Home([stored](Settings& s) { s.CommPort = static_cast<qint16>(stored); }));
    QCOMPARE(f.dialogs.count(), 1);
    const auto& box = f.dialogs.records().constFirst();
    QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
    // The message quotes the stored number, so the row 5 expects "ポート番号 5", and it says that COM1
    // is used instead.
    QCOMPARE(box.text,
             QStringLiteral("設定ファイルのポート番号 %1 は使えません (1 から 4 まで)。\nCOM1 を使います。")
                 .arg(stored));
    // The window falls back to port 1 and opens it. The dialog count is taken again after the
    // first layout to show that the later start-up steps do not repeat the report.
    QCOMPARE(f.portAsked, 1);
    QVERIFY(f.window->comm().PortOpen());
    f.window->showOnScreen();
    VTRY_VERIFY(f.window->firstLayoutDone());
    QCOMPARE(f.dialogs.count(), 1);
  }

  void badLineSettingsTextIsReported() {
    // None of the four parts (speed, parity, data bits, stop bits) is usable. Unlike a bad port
    // number this has no fallback: the port stays closed.
    MainxFixture f(MainxFixture::Home([](Settings& s) { s.PortSettings = QStringLiteral("fast,x,9,3"); }));
    QCOMPARE(f.dialogs.count(), 1);
    QVERIFY(f.dialogs.records().constFirst().text.contains(QStringLiteral("380")));
    QVERIFY(!f.window->comm().PortOpen());
  }

  void firstLayoutAndLaterLayouts_data() {
    QTest::addColumn<QString>("accessPoint");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("checked");
    QTest::newRow("ROAD2") << QStringLiteral("FENICS-LOAD2") << QStringLiteral("ROAD 2")
                           << QStringLiteral("M_load2");
    QTest::newRow("ROAD7") << QStringLiteral("FENICS-LOAD7") << QStringLiteral("ROAD 7")
                           << QStringLiteral("M_load7");
    // The stored names are spelled with LOAD, the captions with ROAD. This value looks like a menu
    // caption but matches no stored name, so the label stays empty and no item is checked.
    QTest::newRow("unknown") << QStringLiteral("FENICS-ROAD3") << QStringLiteral("") << QStringLiteral("");
  }
  void firstLayoutAndLaterLayouts() {
    QFETCH(QString, accessPoint);
    QFETCH(QString, shown);
    QFETCH(QString, checked);
    MainxFixture f(MainxFixture::Home([&](Settings& s) { s.AccessPoint = accessPoint; }));
    Mainx& w = *f.window;
    auto* panel = w.findChild<QWidget*>(QStringLiteral("SSPanel1"));
    // The side panel stays hidden until the first layout has worked out where it goes.
    QVERIFY(panel->isHidden());
    w.showOnScreen();
    VTRY_VERIFY(w.firstLayoutDone());
    QVERIFY(panel->isVisible());
    QVERIFY(w.comm().FitToGrid());
    QVERIFY(w.comm().Rows() > 0);
    QVERIFY(w.comm().Columns() > 0);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Cunter"))->text(), shown);
    // For ROAD2 only M_load2 may be checked. For the unknown row the expected name is empty and
    // equals none of these, so all five must be unchecked.
    for (const char* item : {"M_load2", "M_load3", "M_load4", "M_load5", "M_load7"}) {
      const QString name = QString::fromLatin1(item);
      QCOMPARE(w.findChild<QAction*>(name)->isChecked(), name == checked);
    }
    // The not-connected state.
    QVERIFY(!w.findChild<QAction*>(QStringLiteral("M_close"))->isEnabled());
    QVERIFY(w.findChild<QAction*>(QStringLiteral("Toolbar1_2"))->isEnabled());
    // The side panel lies right of the fitted terminal and inside the window.
    QWidget* screen = w.findChild<QWidget*>(QStringLiteral("Comm1"));
    QVERIFY(panel->geometry().left() >= screen->geometry().right());
    // QRect::right() is the last column inside the rectangle, left + width - 1. A panel ending
    // flush with a window 800 wide therefore has right() 799.
    QVERIFY(panel->geometry().right() <= w.centralWidget()->width());

    // Another width: the terminal fills the window, the panel hides.
    w.showNormal();
    // The window is put back into its normal state first, because a resize is not reliable while
    // it is maximised. The width is then 200 less than the one the window starts from, which is
    // enough to leave the fitted layout.
    w.resize(w.initialWidth() / 15 - 200, 400);
    VTRY_VERIFY(panel->isHidden());
    QVERIFY(!w.comm().FitToGrid());
    QCOMPARE(screen->width(), w.centralWidget()->width());
    // Back to the first width: the fitted grid and the panel return.
    w.showOnScreen();
    VTRY_VERIFY(panel->isVisible());
    QVERIFY(w.comm().FitToGrid());
  }

  // The whole grid, scroll bar included, and the whole side panel with every
  // icon and caption fit the window, at the sizes users run it at, in either font.
  void gridAndSidePanelFitTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("font");
    // Three sizes with two fonts give six rows, named like "800x600 ＭＳ 明朝", so a failure tells
    // which combination broke.
    for (const QSize size : {QSize(800, 600), QSize(1366, 768), QSize(1920, 1080)}) {
      for (const QString& font : {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ＭＳ 明朝")}) {
        const QString name = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(font);
        QTest::newRow(name.toUtf8().constData()) << size << font;
      }
    }
  }
  void gridAndSidePanelFitTheWindow() {
    QFETCH(QSize, size);
    QFETCH(QString, font);
    MainxFixture f(MainxFixture::Home([&](Settings& s) { s.ScreenFont = font; }));
    Mainx& w = *f.window;
    // The size is set directly and the window shown with show(), so the row's own size is the one
    // being laid out.
    w.resize(size);
    w.show();
    VTRY_VERIFY(w.firstLayoutDone());
    const QRect client = w.centralWidget()->rect();
    QWidget* screen = w.findChild<QWidget*>(QStringLiteral("Comm1"));
    auto* bar = screen->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
    QVERIFY2(client.contains(screen->geometry()), qPrintable(QStringLiteral("%1 rows end at %2 of %3")
                                                                 .arg(w.comm().Rows())
                                                                 .arg(screen->geometry().bottom())
                                                                 .arg(client.bottom())));
    // bottom() is the last pixel row inside, so a screen 480 high needs a bar ending at 479. The
    // bar then reaches the very end of the terminal and is not cut off.
    QCOMPARE(bar->geometry().bottom(), screen->height() - 1);
    // With 25 rows of 16 pixels the grid takes 400, which must not exceed the widget's height;
    // otherwise the last row would be cut.
    QVERIFY(w.comm().Rows() * w.comm().cellSize().height() <= screen->height());

    auto* panel = w.findChild<QWidget*>(QStringLiteral("SSPanel1"));
    QVERIFY(panel->geometry().left() > screen->geometry().right());
    QVERIFY(client.contains(panel->geometry()));
    // geometry() is given in the coordinates of a widget's parent. Comparing it with the panel's
    // own rect is right as long as these three are direct children of the panel.
    for (const char* name : {"ListView1", "Cunter", "KeyPane"})
      QVERIFY2(panel->rect().contains(panel->findChild<QWidget*>(QString::fromLatin1(name))->geometry()),
               name);

    // The icon list is filled by the online state, so the state is entered before the icons are
    // measured.
    ShowOnlineState(w.controls());
    auto* list = w.findChild<QListWidget*>(QStringLiteral("ListView1"));
    QCOMPARE(list->count(), 5);
    // A list view may put off laying out its items until events are handled; without this the
    // rectangles read below could be out of date.
    QCoreApplication::processEvents();
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const QRect rect = list->visualItemRect(item);
      QVERIFY2(list->viewport()->rect().contains(rect), qPrintable(item->text()));
      // On one line and whole: no caption is cut or broken.
      QVERIFY2(list->fontMetrics().horizontalAdvance(item->text()) <= rect.width(), qPrintable(item->text()));
    }
    QVERIFY(!list->verticalScrollBar()->isVisible());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
  }

  void hostOutputLampsAndRunningCaptureThroughTheCommEvent() {
    MainxFixture f;
    Mainx& w = *f.window;
    // Declared after the fixture and so destroyed before it. That is why the capture is detached
    // at the end: the window would otherwise keep a pointer to an object that is gone.
    RecordingCapture capture;
    w.setRunningCapture(&capture);
    // The transfer mode and the byte counter are set by hand, since no capture was started through
    // a menu. With the counter at 0, the three bytes below must bring it to exactly 3.
    w.flags().TransferMode = QStringLiteral("T_RD");
    w.capturedBytes() = 0;

    // In CP932 the first two bytes are あ and the third is A: two characters on the screen, but
    // three bytes in the capture. A is written as \x41 because a plain A straight after \xA0 would
    // be read as another hex digit.
    f.sim->deliverToTerminal(QByteArrayLiteral("\x82\xA0\x41"));
    VTRY_COMPARE(screenRows(w.comm()), QStringList{QStringLiteral("あA")});
    QCOMPARE(capture.bytes_, QByteArrayLiteral("\x82\xA0\x41"));
    QCOMPARE(w.capturedBytes(), qint64(3));
    QCOMPARE(capture.count_, qint64(3));

    // Lamp changes are checked without a wait, so the panels must be updated within the call that
    // changes the signal.
    f.sim->setCarrier(true);
    QCOMPARE(w.statusPanels().text(3), QStringLiteral("CD"));
    f.sim->setModemPowered(false);
    QCOMPARE(w.statusPanels().text(2), QString());
    w.setRunningCapture(nullptr);
  }

  // The day's log holds what came in, byte for byte, and nothing the program
  // sent: the password typed at the login never reaches it.
  void communicationLogHoldsOnlyReceivedBytes() {
    MainxFixture f;
    Mainx& w = *f.window;
    const QString log = ProgramHome(f.dir.path()).logFolder() + QStringLiteral("/F261216.log");
    QVERIFY(w.comm().setCaptureFileName(log));
    // The file is opened anew on every poll, so the test sees what has really reached the disk. A
    // file that is not there yet counts as empty.
    auto logged = [&log] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The log holds the host's raw bytes, so the prompts are encoded as CP932 before they are
    // compared.
    auto prompt = [](const char* utf8) { return encodeCp932(QString::fromUtf8(utf8)); };

    f.sim->setCarrier(true);
    // Raising the carrier makes the simulated host speak first. Every later line is sent only
    // after the prompt it answers is in the log, which keeps the login in step with the host.
    VTRY_VERIFY(logged().endsWith("*"));
    w.comm().SendText(QStringLiteral("C NIF\r"));
    VTRY_VERIFY(logged().endsWith(prompt("サービスコード > ")));
    w.comm().SendText(QStringLiteral("SVC\r"));
    VTRY_VERIFY(logged().endsWith(prompt("利用者ＩＤ > ")));
    w.comm().SendText(QStringLiteral("ABC01234\r"));
    VTRY_VERIFY(logged().endsWith(prompt("パスワード > ")));
    // The log's length just before the password marks where to look. What follows must contain the
    // greeting, which shows that logging went on, and must not contain the password.
    const qsizetype beforePassword = logged().size();
    w.comm().SendText(QStringLiteral("PASS\r"));
    VTRY_VERIFY(logged().endsWith(prompt("番号またはコマンド＞")));
    const QByteArray afterPassword = logged().mid(beforePassword);
    QVERIFY(afterPassword.contains(prompt("ABC01234 さん、")));
    QVERIFY(!afterPassword.contains("PASS"));

    // A character split between two reads and a byte that is no character.
    const QByteArray odd = QByteArrayLiteral("\x82");
    const QByteArray rest = QByteArrayLiteral("\xA0\xFF\r\n");
    // 0x82 is only the first half of a two-byte character. Waiting until it is in the file ensures
    // that 0xA0 comes in a separate read, so a log written from decoded text would fail here. 0xFF
    // belongs to no character and must be kept too.
    f.sim->deliverToTerminal(odd);
    VTRY_VERIFY(logged().endsWith(odd));
    f.sim->deliverToTerminal(rest);
    VTRY_VERIFY(logged().endsWith(odd + rest));
  }

  // The log's folder removed during a run: the user is told, and the file
  // is there again with all it held.
  void removedLogFolderIsReportedAndMadeAgain() {
    MainxFixture f;
    Mainx& w = *f.window;
    const QString folder = ProgramHome(f.dir.path()).logFolder();
    const QString log = folder + QStringLiteral("/F261216.log");
    QVERIFY(w.comm().setCaptureFileName(log));
    const auto logged = [&log] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    f.sim->deliverToTerminal("before\r\n");
    // The first line has to be on disk before the folder goes, otherwise its return would not show
    // that earlier contents are restored.
    VTRY_COMPARE(logged(), QByteArray("before\r\n"));
    QVERIFY(QDir(folder).removeRecursively());
    f.sim->deliverToTerminal("after\r\n");
    VTRY_COMPARE(f.dialogs.count(), 1);
    const ScriptedDialogs::Record& told = f.dialogs.records().constLast();
    QCOMPARE(told.icon, Dialogs::Icon::Exclamation);
    // The report names the full path of the log and says that it was deleted.
    QVERIFY2(told.text.contains(log) && told.text.contains(QStringLiteral("削除")), qPrintable(told.text));
    QVERIFY(w.comm().setCaptureFileName(QString()));
    QCOMPARE(logged(), QByteArray("before\r\nafter\r\n"));
  }

  void screenAndDesktopCommandsAreWired() {
    MainxFixture f;
    Mainx& w = *f.window;
    QWidget* screen = w.comm().view();
    w.comm().DisplayText(QStringLiteral("text"));

    // The answer is queued before the trigger because the question is asked and answered while
    // trigger() runs.
    f.dialogs.answerNext(Dialogs::Answer::Yes);
    w.findChild<QAction*>(QStringLiteral("M_Cls"))->trigger();
    QCOMPARE(f.dialogs.records().constLast().title, QStringLiteral("通信画面の消去"));
    QCOMPARE(screenRows(w.comm()), QStringList{});

    w.findChild<QAction*>(QStringLiteral("M_Copy"))->trigger();
    QCOMPARE(f.dialogs.records().constLast().text, QStringLiteral("画面から文字列を選択して下さい。"));
    QTest::mouseClick(screen, Qt::RightButton);
    // Clearing, copying without a selection and the right click have each added one dialog, which
    // makes three. The left click after it must add none.
    QCOMPARE(f.dialogs.count(), 3);
    QCOMPARE(f.dialogs.records().constLast().title, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞCOPY"));
    QTest::mouseClick(screen, Qt::LeftButton);
    QCOMPARE(f.dialogs.count(), 3);

    w.findChild<QAction*>(QStringLiteral("M_Memo"))->trigger();
    w.findChild<QAction*>(QStringLiteral("Toolbar1_11"))->trigger();
    // The menu item and the toolbar button lead to the same command, so the editor is asked for
    // twice.
    QCOMPARE(f.desktop.editorsAsked, 2);
    QCOMPARE(f.dialogs.records().constLast().title, QStringLiteral("メモ帳"));

    // The program's directory has no manual of its own: the one beside the sources serves.
    w.findChild<QAction*>(QStringLiteral("m_manual"))->trigger();
    // The two editor requests bring the count from three to five. Opening the manual adds no
    // dialog, so it was found.
    QCOMPARE(f.dialogs.count(), 5);
    bool helpShown = false;
    for (QWidget* top : QApplication::topLevelWidgets())
      helpShown |= top->objectName() == QStringLiteral("HelpWindow") && top->isVisible();
    QVERIFY(helpShown);
  }
};

QUORRIN_TEST(TestMainx);
#include "tst_mainx.moc"
