/*
 * Checks the wording of a transfer's progress, the rate worked out from its reports, and what long
 * texts do to the bar and its window. The first two work on plain values and need no window. The
 * layout tests show a window and hold its width against what it was: first a bare QMainWindow with
 * StatusPanels, then the whole program through a call. In that last test Widths logs resizes while
 * handlers on Comm's signals collect the progress texts and count the ends of transfers; the logs
 * are judged only after the hang-up.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "shell/elided_widgets.h"
#include "shell/status_panels.h"
#include "shell/transfer_progress.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Every width the window was given after it was first laid out.
class Widths : public QObject {
 public:
  // Resizes from before this call are not in the list, so create it once the window has the width
  // it should keep.
  explicit Widths(QWidget* window) { window->installEventFilter(this); }
  QList<int> seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends the resize event after setting the new geometry, so width() is already the new one.
    // The cast holds because the filter is installed on a QWidget.
    if (event->type() == QEvent::Resize) seen << static_cast<QWidget*>(watched)->width();
    // The base class returns false, so the window still gets its event and lays itself out as
    // usual.
    return QObject::eventFilter(watched, event);
  }
};

// 210 characters, too many for a 700 pixel window. It holds no markup, so a tooltip can be
// compared with it directly.
const QString kLong = QStringLiteral("ダイヤル中  (FENICS-LOAD3/0120-00-0003) ").repeated(6);

}  // namespace

// QtTest runs each private slot as a test; transferText_data() is called first, and transferText()
// then runs once for each of its rows.
class TestStatusBar : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void transferText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate");  // negative: none yet
    QTest::addColumn<QString>("text");
    // 18432 of 70000 is 26.3%, and 5760 / 1024 is 5.625, shown as 5.6 KB/s.
    QTest::newRow("download under way") << u"TOOLS.LZH"_s << qint64(18432) << qint64(70000) << 5760.0
                                        << u"TOOLS.LZH  18,432 / 70,000 バイト (26%)  5.6 KB/s"_s;
    // 512 of 4096 is 12.5% and shows as 12, so a half is not rounded up.
    QTest::newRow("no rate in the first second")
        << u"日記.TXT"_s << qint64(512) << qint64(4096) << -1.0 << u"日記.TXT  512 / 4,096 バイト (12%)"_s;
    // A total of -1 leaves out both the total and the percentage; a rate this low is given in
    // whole bytes.
    QTest::newRow("size not known") << u"A.BIN"_s << qint64(2048) << qint64(-1) << 300.4
                                    << u"A.BIN  2,048 バイト  300 B/s"_s;
    // Without a name the two spaces that would follow it go too.
    QTest::newRow("not named yet") << QString() << qint64(0) << qint64(-1) << -1.0 << u"0 バイト"_s;
    QTest::newRow("complete") << u"C"_s << qint64(99999) << qint64(99999) << -1.0
                              << u"C  99,999 / 99,999 バイト (100%)"_s;
    QTest::newRow("a percent sign in the name")
        << u"100%.TXT"_s << qint64(1) << qint64(3) << -1.0 << u"100%.TXT  1 / 3 バイト (33%)"_s;
    // Zero of zero counts as complete; the percentage cannot come from a division here.
    QTest::newRow("empty file") << u"E"_s << qint64(0) << qint64(0) << -1.0 << u"E  0 / 0 バイト (100%)"_s;
  }
  void transferText() {
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(QString, text);
    const TransferProgress progress{.name = name,
                                    .bytes = bytes,
                                    .total = total,
                                    .bytesPerSecond = rate < 0 ? std::nullopt : std::optional<double>(rate)};
    QCOMPARE(transferProgressText(progress), text);
  }

  // The rate counts from the transfer's first report (a resumed download's
  // partial file is not moved again) and shows once a second has passed.
  void rateCountsFromTheFirstReport() {
    // update() takes a time in milliseconds and the bytes so far. The first call only sets the
    // starting point, so the 30,000 bytes already there do not count towards the rate.
    TransferRate rate;
    QCOMPARE(rate.update(10'000, 30'000), std::nullopt);
    QCOMPARE(rate.update(10'999, 35'000), std::nullopt);
    // 41,520 - 30,000 = 11,520 bytes in 2 seconds gives 5760 a second.
    QCOMPARE(rate.update(12'000, 41'520), std::optional<double>(5760.0));
    // After a restart the next report is a new starting point; the old one would give a negative
    // byte count here.
    rate.restart();
    QCOMPARE(rate.update(20'000, 0), std::nullopt);
    QCOMPARE(rate.update(22'000, 2048), std::optional<double>(1024.0));
  }

  // A text longer than the bar has room for is cut with an ellipsis, whole in
  // its tooltip, and the window stays as wide as it was.
  void longTextsAreCut() {
    QMainWindow window;
    auto* bar = new QStatusBar(&window);
    window.setStatusBar(bar);
    VirtualClock clock;
    StatusPanels panels(bar, clock);
    window.resize(700, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    panels.setText(1, u"接続しました"_s);
    panels.showActivity(u"待機中  1 / 4.5 秒"_s, 1, 4);
    // Qt posts layout requests rather than acting on them at once, so they are carried out here
    // before texts and widths are read.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(panels.panel(1)->text(), u"接続しました"_s);
    QVERIFY(panels.panel(1)->toolTip().isEmpty());
    QCOMPARE(panels.transferProgress()->text(), u"待機中  1 / 4.5 秒"_s);

    panels.setText(1, kLong);
    panels.showActivity(kLong, 1, 4);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.width(), 700);
    // A larger minimum would let the layout push the window wider later, even if its width is
    // still right now.
    QVERIFY(window.minimumSizeHint().width() <= 700);
    QCOMPARE(panels.text(1), kLong);
    QVERIFY2(panels.panel(1)->text().endsWith(u'…'), qPrintable(panels.panel(1)->text()));
    QVERIFY(panels.panel(1)->width() > 0);
    QCOMPARE(panels.panel(1)->toolTip(), kLong);
    ActivityBar* area = panels.transferProgress();
    QVERIFY2(area->text().endsWith(u'…'), qPrintable(area->text()));
    QVERIFY(area->fontMetrics().horizontalAdvance(area->text()) <= area->contentsRect().width());
    QCOMPARE(area->toolTip(), kLong);
    QCOMPARE(area->fullText(), kLong);

    // A name the host gave shows as it is, also where it looks like markup.
    const QString marked = u"<b>A</b>.TXT を保存しました "_s.repeated(8);
    panels.setText(1, marked);
    panels.showActivity(marked, 1, 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(panels.panel(1)->textFormat(), Qt::PlainText);
    // Qt shows a tooltip that looks like markup as rich text, so the tags must be escaped in it.
    // Rendering the tip as HTML has to give back the name with its tags and spaces.
    for (const QString& tip : {panels.panel(1)->toolTip(), area->toolTip()}) {
      QTextDocument shown;
      shown.setHtml(tip);
      QCOMPARE(shown.toPlainText(), marked);
    }
  }

  // On an 800x600 screen the window keeps its width through a dial, a B Plus
  // download of every file of the library and the hang-up; while a file
  // moves the area beside the panels names it with its bytes, percentage and rate.
  void windowKeepsItsWidthThroughACall() {
    MainxFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.width() <= 800, "the test needs a small screen");
    f.w().showOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    VTRY_VERIFY(f.w().firstLayoutDone());
    const int width = f.w().width();
    QVERIFY(width <= screen.width());
    // Made only after the first layout, so that the resizes of start-up do not count.
    Widths widths(&f.w());
    QStringList moving;
    QObject::connect(&f.w().comm(), &Comm::transferProgress, &f.w(),
                     [&] { moving << f.w().statusPanels().transferProgress()->fullText(); });
    int ended = 0;
    QObject::connect(&f.w().comm(), &Comm::commEvent, &f.w(), [&] {
      if (f.w().comm().CommEvent() == Comm::TransferChanged && f.w().comm().TransferStatus() == 0) ++ended;
    });

    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    f.w().findChild<QAction*>(QStringLiteral("m_bplsall"))->trigger();
    VTRY_COMPARE_WITH_TIMEOUT(ended, static_cast<int>(testLibrary().size()), 600'000);
    // The answer is set before the command runs, because the command may ask its question before
    // it returns.
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().runCommand(QStringLiteral("M_close"));
    VTRY_VERIFY(f.offline());

    // Each resize is checked, not just the final width, so a window that grows for a moment and
    // shrinks back fails too.
    for (int seen : std::as_const(widths.seen)) QCOMPARE(seen, width);
    QVERIFY(f.w().minimumSizeHint().width() <= screen.width());
    // The rate is optional in the pattern because reports from a file's first second have none.
    const QRegularExpression line(
        u"^TOOLS\\.LZH  [0-9,]+ / 70,000 バイト \\([0-9]+%\\)(  [0-9.]+ (KB|B)/s)?$"_s);
    QStringList big;
    for (const QString& text : std::as_const(moving))
      if (text.startsWith(u"TOOLS.LZH"_s)) big << text;
    QVERIFY(!big.isEmpty());
    for (const QString& text : std::as_const(big)) QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    // By its last report the file has been moving for over a second, so a rate must be there.
    QVERIFY2(big.constLast().contains(u"/s"_s), qPrintable(big.constLast()));
  }
};

// The class is declared in a .cpp file, so the moc output has to be included below it.
QUORRIN_TEST(TestStatusBar);
#include "tst_status_bar.moc"
