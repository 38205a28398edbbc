/*
 * Checks the upload of a text file to the host, where a timer tick sends one line followed by CR
 * and the first tick that finds no further line closes the window. Some tests open a Stsbar window
 * through Rig and fire its timer by hand, then compare the bytes written, the bar and the panel
 * texts. Others queue an answer for the file dialog and run the whole command with runTextUpload,
 * so the choice of file, the checks before sending and the message boxes are covered too. Both
 * ways record into the same Rig, which a test must fill before it compares anything.
 */
#include "common/named_pipe.h"
#include "common/recorded_comm.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/cp932.h"
#include "failing_device.h"
#include "hooked_dialogs.h"
#include "transfer/stsbar.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Everything one test needs, made afresh in each test so that no recorded bytes, panel texts or
// dialog answers carry over. The feedback lambdas keep a pointer to this object, so it must stay
// where it is while a window is open.
struct Rig {
  RecordedComm rc;
  HookedDialogs dialogs;
  QStringList panel;
  QStringList notes;  // the progress area: each note with its percentage, "hidden" when it went
  QTemporaryDir dir;
  // Declared last so that it is destroyed first: the window's feedback writes to panel and notes,
  // and its constructor is given the comm and the dialogs. Null until open() has run.
  std::unique_ptr<Stsbar> window;

  // Stops the whole run with qFatal, since QVERIFY's bare return does not fit a function that
  // returns a value. Callers can therefore use the path unchecked.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write the test file");
    // The QFile closes as it goes out of scope, which flushes the bytes before the caller opens
    // the path again.
    return path;
  }
  // As the command opens it: the file read through once for its plan, then from its start.
  void open(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    QVERIFY(file->open(QIODevice::ReadOnly));
    const UploadPlan plan = planUpload(*file);
    QVERIFY(file->seek(0));
    open(std::move(file), QFileInfo(path), plan);
  }
  // Takes the device apart from the file's description, so a device that fails part way can stand
  // behind a real file's name. With the default plan the bytes go out unconverted.
  void open(std::unique_ptr<QIODevice> device, const QFileInfo& info, const UploadPlan& plan = {}) {
    window = std::make_unique<Stsbar>(rc.comm, dialogs, std::move(device), info, plan, feedback());
    window->show();
  }
  UploadFeedback feedback() {
    return {
        .setPanel1 = [this](const QString& text) { panel << text; },
        .showNote = [this](const QString& note, int percent) { notes << u"%1 %2%"_s.arg(note).arg(percent); },
        .hideNote = [this] { notes << u"hidden"_s; }};
  }
  ClockTimer* timer() const { return window->findChild<ClockTimer*>(u"Timer1"_s); }
  // Emits the timer's signal directly, so no clock time has to pass and the slots have run by the
  // time this returns. It works only after open(), because the timer is looked up in the window.
  void tick() const { QMetaObject::invokeMethod(timer(), "timeout"); }
  QString text(const QString& name) const { return window->findChild<QLabel*>(name)->text(); }
  int bar() const { return window->findChild<QProgressBar*>(u"ProgressBar1"_s)->value(); }
  TextUploadParts parts() {
    return {.comm = rc.comm,
            .dialogs = dialogs,
            .upFolder = dir.path(),
            .feedback = feedback(),
            .parent = nullptr};
  }
};

// Gives the expected bytes for text written in this UTF-8 source: "日本語" is 9 bytes here and 6 in
// the result.
QByteArray cp932(const char* utf8) { return encodeCp932(QString::fromUtf8(utf8)); }

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name then runs once for each row.
class TestStsbar : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void sendsLineByLine();
  void lineBytesReachTheLine_data();
  void lineBytesReachTheLine();
  void cancelMidWay();
  void emptyFile();
  void readErrorPartWay();
  void uploadFromDialog();
  void dialogCancelled();
  void fileNotOpened_data();
  void fileNotOpened();
  void utf8FileGoesOutInCodePage932();
  void unsendableCharacterStopsTheUploadBeforeItStarts();
};

void TestStsbar::window() {
  Rig rig;
  const QString path = rig.write(u"予定.txt"_s, QByteArray(2048, 'a'));
  rig.open(path);
  Stsbar& w = *rig.window;
  QCOMPARE(w.objectName(), u"Stsbar"_s);
  QCOMPARE(w.windowTitle(), u"無手順送信中"_s);
  QVERIFY(w.isModal());
  QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
  // Qt gives a dialog without this flag its default title bar hints, the close button among them,
  // so clearing the close hint alone would not last.
  QVERIFY(w.windowFlags() & Qt::CustomizeWindowHint);
  QCOMPARE(rig.text(u"Scale0"_s), u" 0       "_s);
  QCOMPARE(rig.text(u"Scale50"_s), u"50"_s);
  QCOMPARE(rig.text(u"Scale100"_s), u"100"_s);
  QProgressBar* bar = w.findChild<QProgressBar*>(u"ProgressBar1"_s);
  QCOMPARE(bar->minimum(), 0);
  QCOMPARE(bar->maximum(), 100);
  QCOMPARE(w.findChild<QGroupBox*>()->title(), u"ファイル情報"_s);
  QStringList captions;
  // Labels with an object name hold the file's values; the nameless ones are the fixed captions,
  // compared in the order they were created.
  for (QLabel* l : w.findChild<QGroupBox*>()->findChildren<QLabel*>())
    if (l->objectName().isEmpty()) captions << l->text();
  QCOMPARE(captions, (QStringList{u"名前"_s, u"サイズ"_s, u"更新日時"_s}));
  QCOMPARE(rig.text(u"FileName"_s), u"予定.txt"_s);
  QCOMPARE(rig.text(u"FileSize"_s), u"2048Bytes"_s);
  // The expected date is formatted from the same file in the system locale, so the test does not
  // depend on the machine's language or time zone.
  QCOMPARE(rig.text(u"FileDate"_s),
           QLocale::system().toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
  QCOMPARE(w.findChild<QPushButton*>(u"Command1"_s)->text(), u"キャンセル"_s);
  QVERIFY(rig.timer()->isActive());
  QCOMPARE(rig.timer()->interval(), 500);

  // Neither Escape nor a close request ends an upload.
  QTest::keyClick(&w, Qt::Key_Escape);
  w.close();
  QVERIFY(w.isVisible());
  QVERIFY(rig.timer()->isActive());
}

void TestStsbar::sendsLineByLine() {
  Rig rig;
  // 5 + 12 + 3 = 20 bytes; the last line has no end.
  const QByteArray second = cp932("日本語\n改行");
  // The LF inside the second line is not a line end here, because the file is not UTF-8: only CR
  // or CR LF splits it, and the LF is sent as it stands.
  rig.open(rig.write(u"a.txt"_s, "abc\r\n" + second + "\rend"));

  rig.tick();
  QCOMPARE(rig.rc.written(), QByteArray("abc\r"));
  QCOMPARE(rig.bar(), 25);
  QCOMPARE(rig.text(u"Percent"_s), u"25%送信完了"_s);
  rig.tick();
  QCOMPARE(rig.rc.written(), "abc\r" + second + "\r");
  rig.tick();
  // The last line gets a CR on the line although the file has none after it.
  QCOMPARE(rig.rc.written(), "abc\r" + second + "\rend\r");
  QCOMPARE(rig.bar(), 100);
  QCOMPARE(rig.text(u"Percent"_s), u"100%送信完了"_s);
  // At 100% the window still stands: only the next tick, which finds no further line, closes it
  // and stops the timer.
  QVERIFY(rig.window->isVisible());

  rig.tick();
  QVERIFY(!rig.window->isVisible());
  QVERIFY(!rig.timer()->isActive());
  // The count adds 2 for a line end whatever the file holds: 3+2=5 of 20 is 25%, 5+11+2=18 is 90%,
  // and 18+3+2=23 passes the file's length, so the percentage is held at 100. The empty text at
  // the end clears the panel.
  QCOMPARE(rig.panel, (QStringList{u"25% (5bytes)"_s, u"90% (18bytes)"_s, u"100% (23bytes)"_s, QString()}));
  QCOMPARE(rig.rc.written(), "abc\r" + second + "\rend\r");
  QCOMPARE(rig.dialogs.script.count(), 0);
}

void TestStsbar::lineBytesReachTheLine_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::newRow("ASCII") << QByteArray("PASS word 123");
  QTest::newRow("0x5C trail bytes") << cp932("ソ表能");
  QTest::newRow("half-width katakana") << cp932("ﾃｷｽﾄ");
  QTest::newRow("wave dash") << QByteArray("\x81\x60");
  // An IBM extension character under its NEC code reads back as the same
  // character under the IBM code: the file's bytes must still be the ones sent.
  QTest::newRow("NEC-selected IBM extension") << QByteArray("\xed\x40\xee\xf9");
  // The literal is split after \xff because a hex escape takes every hex digit that follows, and
  // the b would be read as part of it.
  QTest::newRow("stray byte") << QByteArray(
      "a\xff"
      "b\x80");
  // 0x83 begins a double-byte character, so code that paired bytes would take the CR as its second
  // half and miss the line end.
  QTest::newRow("lead byte at the end") << QByteArray("ab\x83");
}

void TestStsbar::lineBytesReachTheLine() {
  QFETCH(QByteArray, line);
  Rig rig;
  rig.open(rig.write(u"a.txt"_s, line + "\r\n"));
  rig.tick();
  QCOMPARE(rig.rc.written(), line + "\r");
}

void TestStsbar::cancelMidWay() {
  Rig rig;
  rig.open(rig.write(u"a.txt"_s, "one\r\ntwo\r\nthree\r\n"));
  rig.tick();
  QTest::mouseClick(rig.window->findChild<QPushButton*>(u"Command1"_s), Qt::LeftButton);
  QVERIFY(!rig.window->isVisible());
  QVERIFY(!rig.timer()->isActive());
  QCOMPARE(rig.rc.written(), QByteArray("one\r"));
  // The file is 5+5+7=17 bytes, and 5 of 17 is 29%. Cancelling clears the panel just as a normal
  // end does.
  QCOMPARE(rig.panel, (QStringList{u"29% (5bytes)"_s, QString()}));
}

void TestStsbar::emptyFile() {
  Rig rig;
  rig.open(rig.write(u"empty.txt"_s, {}));
  QCOMPARE(rig.text(u"FileSize"_s), u"0Bytes"_s);
  QVERIFY(rig.window->isVisible());
  rig.tick();
  QVERIFY(!rig.window->isVisible());
  QCOMPARE(rig.rc.written(), QByteArray());
  // The first tick finds no line, so no percentage is shown and the panel is only cleared.
  QCOMPARE(rig.panel, QStringList{QString()});
}

void TestStsbar::readErrorPartWay() {
  Rig rig;
  const QString path = rig.write(u"usb.txt"_s, "ab\r\ncd\r\nef\r\n");
  // The device gives 6 bytes, "ab\r\ncd", and then fails. The first tick sends "ab"; the second
  // meets the error before the end of "cd", so that part is held back and the box appears.
  rig.open(std::make_unique<FailingDevice>("ab\r\ncd\r\nef\r\n", 6), QFileInfo(path));
  rig.tick();
  rig.tick();
  QVERIFY(!rig.window->isVisible());
  QCOMPARE(rig.rc.written(), QByteArray("ab\r"));
  QCOMPARE(rig.panel.last(), QString());
  QCOMPARE(rig.dialogs.script.count(), 1);
  const ScriptedDialogs::Record& box = rig.dialogs.script.records().first();
  QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
  QCOMPARE(box.title, u"無手順送信"_s);
  QVERIFY2(box.text.contains(u"usb.txt"_s), qPrintable(box.text));
}

// The whole command on its real timer: it returns once the window has closed by itself.
void TestStsbar::uploadFromDialog() {
  Rig rig;
  const QString path = rig.write(u"up.txt"_s, "GO MAIL\r\nBYE\r\n");
  rig.dialogs.script.chooseNextFile(path);
  bool stuck = false;
  ClockTimer guard(rig.rc.clock);
  guard.setSingleShot(true);
  QObject::connect(&guard, &ClockTimer::timeout, [&stuck] {
    stuck = true;
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->done(QDialog::Rejected);
  });
  // 20 seconds is far more than the three ticks of 500 ms the upload needs. If the window stays
  // open, the guard closes it, so the test fails instead of hanging in the modal loop.
  guard.start(20'000);
  runTextUpload(rig.parts());
  QVERIFY(!stuck);
  QCOMPARE(rig.rc.written(), QByteArray("GO MAIL\rBYE\r"));
  QCOMPARE(rig.panel, (QStringList{u"64% (9bytes)"_s, u"100% (14bytes)"_s, QString()}));

  QCOMPARE(rig.dialogs.requests.size(), 1);
  const Dialogs::FileRequest& request = rig.dialogs.requests.first();
  QCOMPARE(request.title, u"ファイルを開く(無手順送信)"_s);
  QCOMPARE(request.folder, rig.dir.path());
  QCOMPARE(request.fileName, u"*.txt"_s);
  QCOMPARE(request.filters, (QStringList{u"ﾃｷｽﾄ文書 (*.txt)"_s, u"すべてのﾌｧｲﾙ (*)"_s}));
  QCOMPARE(rig.dialogs.script.records().first().kind, ScriptedDialogs::Record::Kind::OpenFile);
  QCOMPARE(rig.dialogs.script.count(), 1);
}

void TestStsbar::dialogCancelled() {
  Rig rig;
  rig.dialogs.script.chooseNextFile(std::nullopt);
  runTextUpload(rig.parts());
  // A name typed into the dialog that names no file ends as quietly.
  rig.dialogs.script.chooseNextFile(rig.dir.filePath(u"none.txt"_s));
  runTextUpload(rig.parts());
  // One record for each run, both from the file dialog, shows that no message box followed either
  // of them.
  QCOMPARE(rig.dialogs.script.count(), 2);
  QCOMPARE(rig.dialogs.script.records().last().kind, ScriptedDialogs::Record::Kind::OpenFile);
  QCOMPARE(rig.rc.written(), QByteArray());
  QVERIFY(rig.panel.isEmpty());
}

void TestStsbar::fileNotOpened_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("unreadable file") << u"unreadable"_s;
  QTest::newRow("a folder") << u"folder"_s;
  QTest::newRow("a named pipe") << u"fifo"_s;
  QTest::newRow("a link to /dev/zero") << u"device"_s;
}

// Neither a named pipe (whose open waits for a writer) nor a device (which
// never ends) is opened.
void TestStsbar::fileNotOpened() {
  QFETCH(QString, kind);
  Rig rig;
  QString path = rig.dir.filePath(u"sub"_s);
  std::optional<NamedPipe> pipe;
  if (kind == u"folder"_s) {
    QVERIFY(QDir().mkdir(path));
  } else if (kind == u"fifo"_s) {
    QVERIFY(pipe.emplace(path).made());
  } else if (kind == u"device"_s) {
    QVERIFY(QFile::link(u"/dev/zero"_s, path));
  } else {
    if (geteuid() == 0) QSKIP("root reads any file");
    path = rig.write(u"secret.txt"_s, "x\r\n");
    QVERIFY(QFile::setPermissions(path, {}));
  }
  rig.dialogs.script.chooseNextFile(path);
  runTextUpload(rig.parts());
  // The first record is the file dialog and the second the error box.
  QCOMPARE(rig.dialogs.script.count(), 2);
  const ScriptedDialogs::Record& box = rig.dialogs.script.records().last();
  QCOMPARE(box.kind, ScriptedDialogs::Record::Kind::Message);
  QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
  QCOMPARE(box.title, u"無手順送信"_s);
  QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
  QCOMPARE(rig.rc.written(), QByteArray());
  if (pipe) QVERIFY(!pipe->opened());
}

// A file written on Linux: UTF-8, LF line ends. The host gets code page 932
// a line at a time, and the progress area says what was converted.
void TestStsbar::utf8FileGoesOutInCodePage932() {
  Rig rig;
  // 10 + 4 bytes in the file; 6 + 3 on the line.
  rig.open(rig.write(u"memo.txt"_s, QByteArray("日本語\nabc\n")));
  rig.tick();
  QCOMPARE(rig.rc.written(), cp932("日本語") + "\r");
  rig.tick();
  QCOMPARE(rig.rc.written(), cp932("日本語") + "\rabc\r");
  QCOMPARE(rig.bar(), 100);
  rig.tick();
  QVERIFY(!rig.window->isVisible());
  // The percentage follows the file's own bytes and the count follows the line: 10 of 14 is 71%
  // with 6+2=8 bytes sent, then 14 of 14 with 8+3+2=13.
  QCOMPARE(rig.panel, (QStringList{u"71% (8bytes)"_s, u"100% (13bytes)"_s, QString()}));
  const QString note = u"UTF-8 をシフトJIS に、改行 LF を CR に変換して送信中"_s;
  QCOMPARE(rig.notes, (QStringList{note + u" 71%"_s, note + u" 100%"_s, u"hidden"_s}));
}

// Nothing goes when a character cannot be converted: the box names the file, the line and the character.
void TestStsbar::unsendableCharacterStopsTheUploadBeforeItStarts() {
  Rig rig;
  rig.dialogs.script.chooseNextFile(rig.write(u"diary.txt"_s, QByteArray("今日は\n晴れ😀\n")));
  runTextUpload(rig.parts());
  QCOMPARE(rig.rc.written(), QByteArray());
  // An empty panel shows that the check ran before any progress was reported: even the first line,
  // which could be converted, was not sent.
  QVERIFY(rig.panel.isEmpty());
  QCOMPARE(rig.dialogs.script.count(), 2);
  const ScriptedDialogs::Record& box = rig.dialogs.script.records().last();
  QCOMPARE(box.kind, ScriptedDialogs::Record::Kind::Message);
  QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
  QCOMPARE(box.title, u"無手順送信"_s);
  QCOMPARE(box.text,
           u"「diary.txt」は UTF-8 のファイルとしてシフトJIS に変換して送るところですが、"
           u"2 行目の「😀」(U+1F600) はシフトJIS にない文字のため送れません。\n何も送信していません。"_s);
}

QUORRIN_TEST(TestStsbar);
#include "tst_stsbar.moc"
