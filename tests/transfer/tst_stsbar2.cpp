/*
 * Checks the text capture, which writes what the host sends into a temporary file while a Stsbar2
 * window is open, then stores it under the name picked in a save dialog. Bytes put on the recorded
 * line pass through the real comm event handler to the registered capture and on into temp.txt.
 * Handler and capture share the transfer flag and byte counter kept in Rig, and text is captured
 * while the flag is T_RD. Since runTextCapture blocks, a test queues the dialog's answer first and
 * does its work in a callback inside the open window. The typing test drives a window alone.
 */
#include "common/every_cp932_byte.h"
#include "common/recorded_comm.h"
#include "common/test_registry.h"
#include "connection/comm_event_handler.h"
#include "core/cp932.h"
#include "hooked_dialogs.h"
#include "sim/host_output.h"
#include "sim/service_host.h"
#include "transfer/stsbar2.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the simulated service sends for "DOW ALL PROT:NON" once logged in, echo included.
QByteArray forumListing() {
  // The host runs on a clock that is only a number, so nothing here waits. The three login entries
  // are fed 10'000 apart.
  HostOutput out;
  ServiceHost host(out, {});
  qint64 now = 0;
  host.start(now);
  for (const char* typed : {"SVC\r", "ABC01234\r", "PASS\r"}) {
    now += 10'000;
    host.feed(typed, now);
  }
  now += 10'000;
  // Drops the login output, so that only the answer to the command is returned. The last takeDue
  // looks 3'600'000 ahead to collect output the host has scheduled for later.
  out.takeDue(now);
  host.feed("DOW ALL PROT:NON\r", now);
  return out.takeDue(now + 3'600'000);
}

// The marker keeps a missing file apart from an empty one, which matters where a capture of
// nothing has to leave an empty file.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The main window's share of a capture: the component on a recorded line, the
// real comm event handler, the flag and the counter, and the program's folders.
struct Rig {
  RecordedComm rc;
  HookedDialogs dialogs;
  QString transferMode;
  // Starts at a value no capture can leave, so finding 0 in the open window shows that the capture
  // reset it.
  qint64 capturedBytes = -1;
  // Built on transferMode and capturedBytes, so those two have to be declared before it.
  CommEventHandler handler{rc.comm, CommEventTargets{.transferMode = transferMode,
                                                     .capturedBytes = capturedBytes,
                                                     .setPanel = [](int, const QString&) {},
                                                     .copySelection = [] {},
                                                     .bplusRequested = {},
                                                     .transferChanged = {}}};
  RunningCapture* registered = nullptr;
  // Declared before log and down, whose initial values are paths inside it.
  QTemporaryDir home;
  QString log = home.filePath(u"LOG"_s);
  QString down = home.filePath(u"DOWN"_s);

  Rig() {
    rc.comm.setReceiveNotify(true);
    QDir().mkpath(log);
    QDir().mkpath(down);
  }
  TextCaptureParts parts() {
    return {.comm = rc.comm,
            .dialogs = dialogs,
            .transferMode = transferMode,
            .capturedBytes = capturedBytes,
            .setRunningCapture =
                [this](RunningCapture* c) {
                  registered = c;
                  handler.setRunningCapture(c);
                },
            .logFolder = log,
            .downFolder = down,
            .parent = nullptr};
  }
  QString temp() const { return QDir(log).filePath(u"temp.txt"_s); }

  // Runs the capture; `whileOpen` runs inside the open window, which is closed by its close box after it.
  void capture(const std::function<void(Stsbar2&)>& whileOpen) {
    // The zero timer fires only once the modal window runs its event loop, inside runTextCapture.
    // If no such window comes up, opened stays false and the test fails. A failed check in
    // whileOpen returns from that callback alone, so the window is still closed and the call can
    // end.
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<Stsbar2*>(QApplication::activeModalWidget());
      if (!w) return;
      opened = true;
      whileOpen(*w);
      w->close();
    });
    runTextCapture(parts());
    QVERIFY(opened);
  }
};

}  // namespace

class TestStsbar2 : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void capturesHostBytes_data();
  void capturesHostBytes();
  void textDuringSaveDialogNotCaptured();
  void cancelDiscards();
  void bplusTakeoverKeepsItsFlag();
  void failedStoreKeepsData_data();
  void failedStoreKeepsData();
  void tempNotCreated();
  void keysGoToTheLine();
};

void TestStsbar2::capturesHostBytes_data() {
  QTest::addColumn<QByteArray>("host");
  QTest::newRow("forum listing") << forumListing();
  QTest::newRow("every byte and pair") << everyByteAndPair();
  QTest::newRow("nothing") << QByteArray();
}

void TestStsbar2::capturesHostBytes() {
  QFETCH(QByteArray, host);
  // Guards the data itself: a listing that came out almost empty would otherwise pass without
  // testing much.
  QVERIFY(host.isEmpty() || host.size() > 1000);
  Rig rig;
  // The target already holds text, so the store has to replace it. In the "nothing" row that means
  // an empty file, with none of the old 18 bytes left.
  const QString target = QDir(rig.down).filePath(u"無題"_s);
  {
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an earlier capture") > 0);
  }
  rig.dialogs.script.chooseNextFile(target);
  rig.capture([&](Stsbar2& w) {
    QCOMPARE(rig.transferMode, u"T_RD"_s);
    QCOMPARE(rig.capturedBytes, 0);
    QCOMPARE(rig.registered, &w);
    QCOMPARE(contents(rig.temp()), QByteArray());
    QLabel* count = w.findChild<QLabel*>(u"Label1"_s);
    QCOMPARE(count->text(), QString());
    // Pieces of 7 bytes split double-byte characters between two reads.
    for (qsizetype i = 0; i < host.size(); i += 7) rig.rc.line->deliver(host.mid(i, 7));
    // The bytes can be read from the file while the window is still open, so they are not held
    // back in a buffer until the end.
    QCOMPARE(contents(rig.temp()), host);
    if (!host.isEmpty()) QCOMPARE(count->text(), QString::number(host.size()));
  });
  QCOMPARE(contents(target), host);
  QVERIFY(!QFile::exists(rig.temp()));
  QCOMPARE(rig.transferMode, QString());
  // The capture is unregistered by the end, so the handler keeps no pointer to a window that is
  // gone.
  QCOMPARE(rig.registered, nullptr);
  // The counter keeps its final value after the capture. Only the flag is cleared.
  QCOMPARE(rig.capturedBytes, host.size());

  QCOMPARE(rig.dialogs.script.count(), 1);
  QCOMPARE(rig.dialogs.script.records().first().kind, ScriptedDialogs::Record::Kind::SaveFile);
  const Dialogs::FileRequest& request = rig.dialogs.requests.first();
  QCOMPARE(request.title, u"ファイル名を付けて保存(無手順受信)"_s);
  QCOMPARE(request.folder, rig.down);
  QCOMPARE(request.fileName, u"無題"_s);
  QCOMPARE(request.filters, (QStringList{u"ﾃｷｽﾄ文書 (*.txt)"_s, u"すべてのﾌｧｲﾙ (*)"_s}));
}

void TestStsbar2::textDuringSaveDialogNotCaptured() {
  Rig rig;
  const QString target = QDir(rig.down).filePath(u"log.txt"_s);
  rig.dialogs.script.chooseNextFile(target);
  QString modeBehindDialog;
  // Runs while the save dialog is open. The flag must be cleared by then, because the line still
  // delivers text behind the dialog, and late text would otherwise reach the file and the count.
  rig.dialogs.whileOpen = [&] {
    modeBehindDialog = rig.transferMode;
    rig.rc.line->deliver("late\r\n");
  };
  rig.capture([&](Stsbar2&) { rig.rc.line->deliver("early\r\n"); });
  QCOMPARE(modeBehindDialog, QString());
  QCOMPARE(contents(target), QByteArray("early\r\n"));
  // Counts "early" and its CR LF, 5 + 2 = 7.
  QCOMPARE(rig.capturedBytes, 7);
}

void TestStsbar2::cancelDiscards() {
  Rig rig;
  rig.dialogs.script.chooseNextFile(std::nullopt);
  rig.capture([&](Stsbar2&) { rig.rc.line->deliver("text\r\n"); });
  QVERIFY(!QFile::exists(rig.temp()));
  QCOMPARE(QDir(rig.down).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  // The log folder is empty too: a cancelled save drops the text and leaves no kept copy, unlike a
  // store that fails.
  QCOMPARE(QDir(rig.log).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  QCOMPARE(rig.dialogs.script.count(), 1);
}

// A B Plus receive that started during the capture owns the flag until it ends.
void TestStsbar2::bplusTakeoverKeepsItsFlag() {
  Rig rig;
  const QString target = QDir(rig.down).filePath(u"before.txt"_s);
  rig.dialogs.script.chooseNextFile(target);
  rig.capture([&](Stsbar2&) {
    rig.rc.line->deliver("before");
    // Changes the flag in the middle of the capture, as a B Plus receive would. Text delivered
    // from here on must stay out of the file, and the capture must not clear a flag that is no
    // longer its own.
    rig.transferMode = u"B_RD"_s;
    rig.rc.line->deliver("after");
  });
  QCOMPARE(rig.transferMode, u"B_RD"_s);
  QCOMPARE(contents(target), QByteArray("before"));
}

void TestStsbar2::failedStoreKeepsData_data() {
  QTest::addColumn<bool>("readOnlyFolder");
  QTest::newRow("read-only folder") << true;
  QTest::newRow("the name of a folder") << false;
}

// Whether the store fails because the folder is read-only or because the target is itself a
// folder, the text must survive: it ends up in the log folder under a capture-*.txt name, and the
// box gives both that path and the one that failed.
void TestStsbar2::failedStoreKeepsData() {
  QFETCH(bool, readOnlyFolder);
  if (readOnlyFolder && geteuid() == 0) QSKIP("root writes into any folder");
  Rig rig;
  const QString folder = QDir(rig.down).filePath(u"sub"_s);
  QVERIFY(QDir().mkdir(folder));
  if (readOnlyFolder) {
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  }
  const QString target = readOnlyFolder ? QDir(folder).filePath(u"無題"_s) : folder;
  rig.dialogs.script.chooseNextFile(target);
  rig.capture([&](Stsbar2&) { rig.rc.line->deliver("keep me\r\n"); });
  // Write permission comes back before the checks, since a failed one leaves the function at once
  // and the temporary directory still has to be able to delete what is inside.
  if (readOnlyFolder) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const QStringList kept = QDir(rig.log).entryList({u"capture-*.txt"_s}, QDir::Files);
  QCOMPARE(kept.size(), 1);
  const QString keptPath = QDir(rig.log).filePath(kept.first());
  QCOMPARE(contents(keptPath), QByteArray("keep me\r\n"));
  QVERIFY(!QFile::exists(rig.temp()));
  // When the target is the folder itself, this also shows that the text was not put inside it
  // under the default name.
  QVERIFY(!QFile::exists(QDir(folder).filePath(u"無題"_s)));

  QCOMPARE(rig.dialogs.script.count(), 2);
  const ScriptedDialogs::Record& box = rig.dialogs.script.records().last();
  QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
  QCOMPARE(box.title, u"無手順受信"_s);
  QVERIFY2(box.text.contains(QDir::toNativeSeparators(keptPath)), qPrintable(box.text));
  QVERIFY2(box.text.contains(QDir::toNativeSeparators(target)), qPrintable(box.text));
}

void TestStsbar2::tempNotCreated() {
  Rig rig;
  // Without the log folder temp.txt cannot be created, so the command has to stop before any
  // window opens and before the flag is set.
  QVERIFY(QDir(rig.log).removeRecursively());
  bool opened = false;
  // Closes a window that should not have opened, so that the test fails on opened instead of
  // hanging in runTextCapture.
  QTimer::singleShot(0, [&] {
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      w->close();
    }
  });
  runTextCapture(rig.parts());
  QVERIFY(!opened);
  QCOMPARE(rig.transferMode, QString());
  QCOMPARE(rig.registered, nullptr);
  QCOMPARE(rig.dialogs.script.count(), 1);
  const ScriptedDialogs::Record& box = rig.dialogs.script.records().first();
  QCOMPARE(box.kind, ScriptedDialogs::Record::Kind::Message);
  QCOMPARE(box.icon, Dialogs::Icon::Exclamation);
  QCOMPARE(box.title, u"無手順受信"_s);
  QVERIFY2(box.text.contains(QDir::toNativeSeparators(rig.temp())), qPrintable(box.text));
  // The zero timer may still be pending, as no modal window ran an event loop. It has to fire
  // here, while opened still exists, because its lambda refers to that local variable.
  QTest::qWait(0);
}

void TestStsbar2::keysGoToTheLine() {
  RecordedComm rc;
  QBuffer file;
  QVERIFY(file.open(QIODevice::WriteOnly));
  // Made directly on a buffer, with no handler attached, so the test sees only what the window
  // does with typing.
  Stsbar2 w(rc.comm, file);
  w.show();
  QCOMPARE(w.objectName(), u"Stsbar2"_s);
  QCOMPARE(w.windowTitle(), u"無手順受信中"_s);
  QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(w.findChild<QGroupBox*>()->title(), u"只今の受信数"_s);
  QCOMPARE(w.findChild<QLabel*>(u"Label2"_s)->text(), u"Bytes"_s);

  QTest::keyClicks(&w, u"mail"_s);
  QTest::keyClick(&w, Qt::Key_Return);
  // In a plain dialog Escape closes the window and Tab moves the focus. Here both have to reach
  // the host as the control bytes 0x1B and 0x09, with the window left open.
  QTest::keyClick(&w, Qt::Key_Escape);
  QTest::keyClick(&w, Qt::Key_Tab);
  // Text from an input method arrives as a commit event and not as key presses, so it takes its
  // own path to the line, where it goes out in code page 932.
  QInputMethodEvent commit;
  commit.setCommitString(u"はい"_s);
  QApplication::sendEvent(&w, &commit);
  QCOMPARE(rc.written(), QByteArray("mail\r\x1b\t") + encodeCp932(u"はい"_s));
  QVERIFY(w.isVisible());
  // Typing is sent, not captured: only the host's text goes into the file.
  QCOMPARE(file.data(), QByteArray());
}

QUORRIN_TEST(TestStsbar2);
#include "tst_stsbar2.moc"
