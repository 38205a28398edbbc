/*
 * Tests the one-line send dialog, its placement beside the main window and the loading of the
 * monitor's code word and user id. The dialog tests build a Rig, put text in the box, press a
 * button or key, then compare the bytes recorded on the line, the dialog's visibility and result,
 * and the count of code word callbacks. A line equal to the code word must open the monitor and
 * send nothing; other text goes out in CP932 with a CR. The settings tests write a monitor.ini
 * into a temporary directory and load it from there.
 */
#include "commands/monitor_settings.h"
#include "commands/oneline.h"
#include "common/named_pipe.h"
#include "common/recorded_comm.h"
#include "common/test_registry.h"
#include "platform/twips.h"
#include "platform/window_placement.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The component on a recording line and the window over it, shown as the main
// window shows it; entered counts the code word's callbacks and notes whether
// the window was still visible at each.
struct Rig {
  RecordedComm line;
  int entered = 0;
  bool visibleWhenEntered = false;
  // Declared after line, so it is destroyed first, while the Comm it was given still exists.
  std::unique_ptr<Oneline> window;

  explicit Rig(const QString& codeWord = u"KWTRA"_s) {
    // The callback holds this Rig's address, so a Rig has to stay where it was built.
    window = std::make_unique<Oneline>(line.comm, codeWord, [this] {
      ++entered;
      visibleWhenEntered = window->isVisible();
    });
    window->show();
  }
  // Null when the window has no such child; window() checks this before the other tests rely on
  // it.
  QLineEdit* box() const { return window->findChild<QLineEdit*>(u"Text1"_s); }
  QPushButton* button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Typed the way an input method hands over text, Japanese included.
  void type(const QString& text) const {
    // The event goes straight to the box, so this works without focus, and the whole text arrives
    // as one commit instead of key by key.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box(), &commit);
  }
};

}  // namespace

class TestOneline : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void linesAreSent_data();
  void linesAreSent();
  void enterSendsLineAfterLine();
  void codeWordOpensMonitor_data();
  void codeWordOpensMonitor();
  void backSendsNothing();
  void placement_data();
  void placement();
  void monitorSettings_data();
  void monitorSettings();
  void monitorFileThatIsANamedPipe();
};

void TestOneline::window() {
  Rig rig;
  Oneline& w = *rig.window;
  QCOMPARE(w.objectName(), u"Oneline"_s);
  QCOMPARE(w.windowTitle(), u"一行送信"_s);
  QVERIFY(w.isModal());
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  QCOMPARE(w.minimumSize(), twipsSize(8268, 624));
  QCOMPARE(w.maximumSize(), twipsSize(8268, 624));
  QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  QLineEdit* box = rig.box();
  QVERIFY(box);
  QCOMPARE(box->font().family(), u"ＭＳ Ｐゴシック"_s);
  QCOMPARE(box->font().pointSizeF(), 10.2);
  QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::white));
  QCOMPARE(rig.button("Command1")->text(), u"実行"_s);
  QVERIFY(rig.button("Command1")->isDefault());
  QCOMPARE(rig.button("Command2")->text(), u"戻る"_s);
  // The Tab order runs from the box to Command1 and then Command2.
  QCOMPARE(box->nextInFocusChain(), rig.button("Command1"));
  QCOMPARE(rig.button("Command1")->nextInFocusChain(), rig.button("Command2"));
  // Focus is only settled once the window is active; asked earlier, focusWidget() could still be
  // null.
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QCOMPARE(QApplication::focusWidget(), box);
}

void TestOneline::linesAreSent_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("empty box: a lone CR") << QString() << "\r"_ba;
  QTest::newRow("a command") << u"GO FCMD"_s << "GO FCMD\r"_ba;
  // Two bytes for each character: 83 81, 81 5b and 83 8b for メール, 81 40 for the full-width blank,
  // 93 c7 and 82 de for 読む, then the CR.
  QTest::newRow("Japanese in CP932") << u"メール　読む"_s
                                     << "\x83\x81\x81\x5b\x83\x8b\x81\x40\x93\xc7\x82\xde\r"_ba;
  // The code word counts only as the exact, whole line: another case, a trailing blank or a longer
  // word around it is sent like any text.
  QTest::newRow("code word in other case") << u"kwtra"_s << "kwtra\r"_ba;
  QTest::newRow("code word with a trailing blank") << u"KWTRA "_s << "KWTRA \r"_ba;
  QTest::newRow("code word inside a line") << u"XKWTRA"_s << "XKWTRA\r"_ba;
}

void TestOneline::linesAreSent() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  Rig rig;
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  rig.type(text);
  QCOMPARE(rig.box()->text(), text);

  rig.button("Command1")->click();

  QCOMPARE(rig.line.written(), bytes);
  // After sending, the window stays open with an empty, focused box, ready for the next line.
  QVERIFY(rig.window->isVisible());
  QCOMPARE(rig.box()->text(), QString());
  QCOMPARE(QApplication::focusWidget(), rig.box());
  QCOMPARE(rig.entered, 0);
}

void TestOneline::enterSendsLineAfterLine() {
  Rig rig;
  QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
  QTest::keyClicks(rig.box(), u"MAIL"_s);
  QTest::keyClick(rig.box(), Qt::Key_Return);
  rig.type(u"ＯＫ"_s);
  QTest::keyClick(rig.box(), Qt::Key_Enter);
  // The box was emptied by the Enter before, so this one sends a lone CR, the last byte expected
  // below.
  QTest::keyClick(rig.box(), Qt::Key_Return);

  QCOMPARE(rig.line.written(), "MAIL\r\x82\x6e\x82\x6a\r\r"_ba);
  QVERIFY(rig.window->isVisible());
}

void TestOneline::codeWordOpensMonitor_data() {
  QTest::addColumn<QString>("codeWord");
  QTest::newRow("the default") << u"KWTRA"_s;
  // Japanese and a comma show that the comparison is with the word as given, not limited to plain
  // ASCII.
  QTest::newRow("one of the user's") << u"見せて,1"_s;
}

void TestOneline::codeWordOpensMonitor() {
  QFETCH(QString, codeWord);
  Rig rig(codeWord);
  rig.type(codeWord);

  rig.button("Command1")->click();

  QCOMPARE(rig.line.written(), QByteArray());
  QVERIFY(!rig.window->isVisible());
  QCOMPARE(rig.window->result(), int(QDialog::Accepted));
  QCOMPARE(rig.entered, 1);
  // The window must already be hidden when the callback runs, so that what the callback opens does
  // not meet a modal window still on the screen.
  QVERIFY(!rig.visibleWhenEntered);
}

void TestOneline::backSendsNothing() {
  Rig rig;
  rig.type(u"GO MAIL"_s);
  rig.button("Command2")->click();
  QCOMPARE(rig.line.written(), QByteArray());
  QVERIFY(!rig.window->isVisible());
  QCOMPARE(rig.window->result(), int(QDialog::Rejected));
  QCOMPARE(rig.entered, 0);

  // Even with the code word in the box, going back must not open the monitor.
  Rig again;
  again.type(u"KWTRA"_s);
  again.button("Command2")->click();
  QCOMPARE(again.entered, 0);
}

void TestOneline::placement_data() {
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QSize>("client");
  QTest::addColumn<QPoint>("expected");
  // 800 px = 12000 twips: 12000 − 8265 − 200 = 3535 twips = 235.7 px; top 30 px = 450 twips, + 200 = 650
  // = 43.3 px.
  QTest::newRow("main at the top left") << QRect(0, 30, 800, 600) << QSize(551, 42) << QPoint(236, 43);
  // The main window's own left edge does not enter: only its width does.
  QTest::newRow("main moved right and down")
      << QRect(300, 200, 1024, 700) << QSize(551, 42) << QPoint(460, 213);
  // A negative left edge is kept, not clamped to 0: 7500 − 8265 − 200 = −965 twips, which is −64.3
  // px and rounds to −64.
  QTest::newRow("main narrower than the window")
      << QRect(0, 0, 500, 400) << QSize(551, 42) << QPoint(-64, 13);
}

void TestOneline::placement() {
  QFETCH(QRect, main);
  QFETCH(QSize, client);
  QFETCH(QPoint, expected);
  QCOMPARE(onelinePosition(main, client), expected);

  RecordedComm line;
  // No callback is needed, as nothing is typed here.
  Oneline window(line.comm, u"KWTRA"_s, {});
  QWidget mainWindow;
  mainWindow.setGeometry(main);
  window.placeBeside(mainWindow);
  // The expected place is worked out from the window's real size, which need not equal the row's
  // client size.
  QCOMPARE(window.pos(), onelinePosition(main, window.size()));
}

void TestOneline::monitorSettings_data() {
  QTest::addColumn<QByteArray>("file");  // empty: no monitor.ini at all
  QTest::addColumn<QString>("codeWord");
  QTest::addColumn<QString>("userId");
  QTest::newRow("no file") << QByteArray() << u"KWTRA"_s << u"QZH46027"_s;
  QTest::newRow("both set") << "[General]\nMonitorCodeWord=OPEN1\nMonitorUserId=ABC01234\n"_ba << u"OPEN1"_s
                            << u"ABC01234"_s;
  QTest::newRow("without a section header")
      << "MonitorCodeWord=OPEN1\nMonitorUserId=ABC01234\n"_ba << u"OPEN1"_s << u"ABC01234"_s;
  QTest::newRow("one key missing") << "[General]\nMonitorUserId=ABC01234\n"_ba << u"KWTRA"_s << u"ABC01234"_s;
  // A key that is present but empty counts as missing, so both defaults apply.
  QTest::newRow("empty keys") << "[General]\nMonitorCodeWord=\nMonitorUserId=\n"_ba << u"KWTRA"_s
                              << u"QZH46027"_s;
  // The comma has to stay inside the one value; Qt's own INI format would take it, unquoted, as a
  // list separator.
  QTest::newRow("UTF-8 and a comma") << "[General]\nMonitorCodeWord=見せて,1\n"_ba << u"見せて,1"_s
                                     << u"QZH46027"_s;
  // Keys under another section are not taken, even when their names match.
  QTest::newRow("unrelated file") << "[Other]\nMonitorCodeWord=OPEN1\n"_ba << u"KWTRA"_s << u"QZH46027"_s;
}

void TestOneline::monitorSettings() {
  QFETCH(QByteArray, file);
  QFETCH(QString, codeWord);
  QFETCH(QString, userId);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  if (!file.isEmpty()) {
    QFile ini(dir.filePath(u"monitor.ini"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    QCOMPARE(ini.write(file), file.size());
  }
  const MonitorSettings settings = loadMonitorSettings(dir.path());
  QCOMPARE(settings.codeWord, codeWord);
  QCOMPARE(settings.userId, userId);
  // Loading must not create the file: it exists afterwards only if the row wrote it.
  QCOMPARE(QFile::exists(dir.filePath(u"monitor.ini"_s)), !file.isEmpty());
}

// The defaults, and a word of why: the open of a named pipe would hold the
// program until a writer came.
void TestOneline::monitorFileThatIsANamedPipe() {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"monitor.ini"_s);
  const NamedPipe pipe(path);
  QVERIFY(pipe.made());
  const MonitorSettings settings = loadMonitorSettings(dir.path());
  // Checked first because defaults alone prove little: they would also come back from a pipe that
  // was opened and found empty.
  QVERIFY(!pipe.opened());
  QCOMPARE(settings.codeWord, u"KWTRA"_s);
  QCOMPARE(settings.userId, u"QZH46027"_s);
  QVERIFY2(settings.problem.contains(path) && settings.problem.contains(u"名前付きパイプ"_s),
           qPrintable(settings.problem));
}

QUORRIN_TEST(TestOneline);
#include "tst_oneline.moc"
