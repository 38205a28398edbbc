#include "common/file_bytes.h"
#include "common/mainx_fixture.h"
#include "common/named_pipe.h"
#include "common/test_registry.h"
#include "connection/wait_for.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "shell/elided_widgets.h"
#include "shell/presentation_states.h"
#include "shell/status_panels.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

namespace {

// Rows are joined with line breaks, so a text that wraps from one row to the next is not found by
// a plain contains().
QString screenText(const Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  QString text;
  for (int row = 0; row < screen.rows(); ++row) text += rowText(screen, row) + QLatin1Char('\n');
  return text;
}

// The transfer statuses the component reported, in order.
struct StatusLog {
  QList<int> statuses;
  // The signal is shared by several kinds of event, so the handler asks CommEvent() which one this
  // is and reads the status at that moment. A good transfer logs 3 and then 0, a failed one 3 and
  // then -1.
  explicit StatusLog(Comm& comm) {
    QObject::connect(&comm, &Comm::commEvent, &comm, [this, &comm] {
      if (comm.CommEvent() == Comm::TransferChanged) statuses << comm.TransferStatus();
    });
  }
};

// The online flag is checked with no wait in between, so dialCommand() must have completed the
// login by the time it returns.
void logIn(MainxFixture& f) {
  f.w().dialCommand();
  QVERIFY(f.w().flags().online());
}

// Title, whole text and icon must all match. A box that adds a second line to the same message, as
// in failedWriteNamesTheFile, is not counted.
int errorBoxes(const ScriptedDialogs& dialogs) {
  int n = 0;
  for (const auto& r : dialogs.records())
    if (r.title == QStringLiteral("ＢＰＬＵＳ エラー") && r.text == QStringLiteral("異常終了しました") &&
        r.icon == Dialogs::Icon::Critical)
      ++n;
  return n;
}

// The pauses of the line's waits (those without an expected text): how long
// each was meant to be and how long it lasted, on the program's clock.
struct Pauses {
  QList<qint64> meant, lasted;
  // -1 means that no pause is under way.
  qint64 started = -1;
  Pauses(Mainx& window, Clock& clock) {
    LineWait* wait = window.findChild<LineWait*>();
    QObject::connect(wait, &LineWait::waitStarted, wait,
                     [this, &clock](const QString& expected, qint64 limitMs) {
                       // A wait for a text is not a pause. Leaving here keeps started at -1, so
                       // the end of that wait adds nothing to lasted.
                       if (!expected.isEmpty()) return;
                       meant << limitMs;
                       started = clock.elapsedMs();
                     });
    QObject::connect(wait, &LineWait::waitEnded, wait, [this, &clock] {
      if (started >= 0) lasted << clock.elapsedMs() - started;
      started = -1;
    });
  }
};

// Each text the area beside the status panels showed, as it appeared.
class AreaTexts : public QObject {
 public:
  explicit AreaTexts(ActivityBar* area) { area->installEventFilter(this); }
  QStringList texts;

 protected:
  // The text is read at the moment of the show event, so a change of text while the area stays
  // visible adds no entry. The base class's answer lets the event go on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) texts << static_cast<ActivityBar*>(watched)->fullText();
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

class TestBPlusProgram : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each file of the library comes in a session the host opens with ENQ
  // (repeated while it waits): one receive per session, every file whole.
  void downloadStartsByItselfAndLands() {
    MainxFixture f;
    logIn(f);
    // The download changes the working directory of the whole process; it is kept here so that
    // later tests start from the same place.
    const QString cwd = QDir::currentPath();
    StatusLog log(f.w().comm());
    ActivityBar* progress = f.w().statusPanels().transferProgress();
    int progressShown = 0;
    // Adds one for each report that comes while the bar is not hidden. isHidden() looks at the
    // bar's own state, so this works although the window itself is not shown here.
    QObject::connect(&f.w().comm(), &Comm::transferProgress, progress,
                     [&] { progressShown += !progress->isHidden(); });
    f.w().findChild<QAction*>(QStringLiteral("m_bplsall"))->trigger();
    const int files = static_cast<int>(testLibrary().size());
    VTRY_COMPARE_WITH_TIMEOUT(f.sim->bplusHost().record.sessionsOk, files, 600'000);
    // The host's count and the component's last status need not come together, so the status gets
    // a wait of its own before the exact counts below.
    VTRY_COMPARE(log.statuses.count(0), files);
    // One start per file shows that the host's repeated ENQ did not begin a second receive within
    // a session.
    QCOMPARE(log.statuses.count(3), files);
    QCOMPARE(log.statuses.count(-1), 0);
    QCOMPARE(f.w().flags().TransferMode, QString());
    QCOMPARE(f.w().comm().TerminalMode(), 2);
    QCOMPARE(f.panel(1), QString());
    QVERIFY(f.w().controls().toolbar.button(7)->isEnabled());
    QCOMPARE(f.desktop.beeps, files);
    QVERIFY(progressShown > 0);
    VTRY_VERIFY(progress->isHidden());
    for (const LibraryFile& file : testLibrary())
      QCOMPARE(fileBytes(QDir(f.w().home().downFolder()).filePath(QString::fromLatin1(file.name))),
               file.data);
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    QCOMPARE(QDir(QDir::currentPath()).canonicalPath(), QDir(f.w().home().downFolder()).canonicalPath());
    QDir::setCurrent(cwd);
    // What the host says after the transfer is on the screen again.
    VTRY_VERIFY(screenText(f.w().comm()).contains(QStringLiteral("転送を終了しました。")));
  }

  // The automatic receive starts after its 4.5-second pause, shown beside the
  // panels while it lasts; each file saved is named there afterwards.
  void downloadPauseAndSavedNotice() {
    MainxFixture f;
    // A child widget gets show events only while its window is visible; without this AreaTexts
    // would stay empty.
    f.w().showOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    logIn(f);
    Pauses pauses(f.w(), f.clock);
    AreaTexts area(f.w().statusPanels().transferProgress());
    StatusLog log(f.w().comm());
    // Panel 1 while the start waits and while the transfer runs.
    QStringList panel;
    // Keeps each different text once, in order of first appearance, so the same two texts coming
    // back for every file still give a list of two.
    auto note = [&] {
      if (!panel.contains(f.panel(1))) panel << f.panel(1);
    };
    QObject::connect(f.w().findChild<LineWait*>(), &LineWait::waitStarted, &f.w(), note);
    QObject::connect(&f.w().comm(), &Comm::transferProgress, &f.w(), note);
    const QString cwd = QDir::currentPath();
    f.w().findChild<QAction*>(QStringLiteral("m_bplsall"))->trigger();
    const qsizetype files = testLibrary().size();
    VTRY_COMPARE_WITH_TIMEOUT(log.statuses.count(0), files, 600'000);
    QDir::setCurrent(cwd);

    QCOMPARE(panel, (QStringList{QStringLiteral("BPLUSを自動起動します。"), QStringLiteral("BPLUS処理中")}));
    QCOMPARE(f.panel(1), QString());
    // One pause of 4500 ms per file and no other wait without an expected text.
    QCOMPARE(pauses.meant, QList<qint64>(files, 4500));
    for (qint64 lasted : pauses.lasted) QVERIFY2(lasted >= 4500, qPrintable(QString::number(lasted)));
    const QString folder = QDir::toNativeSeparators(QDir(f.w().home().downFolder()).absolutePath());
    QStringList saved;
    for (const QString& text : area.texts) {
      // The count shown is in whole seconds from 1 to 4 against the full 4.5, for example "待機中  3
      // / 4.5 秒"; a 0 or a 5 fails.
      if (text.startsWith(QStringLiteral("待機中")))
        QVERIFY2(QRegularExpression(QStringLiteral("^待機中  [1-4] / 4\\.5 秒$")).match(text).hasMatch(),
                 qPrintable(text));
      if (text.endsWith(QStringLiteral("に保存しました"))) saved << text;
    }
    // Each file brings at least two appearances, the pause and the saved notice; the progress text
    // may add more.
    QVERIFY2(area.texts.count() >= 2 * files, qPrintable(area.texts.join(QLatin1Char('\n'))));
    QStringList expected;
    for (const LibraryFile& file : testLibrary())
      expected << QStringLiteral("%1 を %2 に保存しました").arg(QString::fromLatin1(file.name), folder);
    QCOMPARE(saved, expected);
    QVERIFY(area.texts.constFirst().startsWith(QStringLiteral("待機中")));
    VTRY_VERIFY(f.w().statusPanels().transferProgress()->isHidden());
  }

  // The host's ENQ while a send is chosen or a receive runs starts nothing.
  void enqDuringATransferStartsNothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("B_SD") << QStringLiteral("B_SD");
    QTest::newRow("B_RD") << QStringLiteral("B_RD");
  }
  void enqDuringATransferStartsNothing() {
    QFETCH(QString, mode);
    MainxFixture f;
    logIn(f);
    StatusLog log(f.w().comm());
    // The flag is set by hand and no transfer is really started, so the flag alone has to hold
    // back the automatic receive.
    f.w().flags().TransferMode = mode;
    f.sim->deliverToTerminal(QByteArray("\x05", 1));
    f.clock.runFor(20'000);  // well past the automatic start's pause
    QVERIFY(log.statuses.isEmpty());
    QCOMPARE(f.w().flags().TransferMode, mode);
    QVERIFY(f.panel(1) != QStringLiteral("BPLUSを自動起動します。"));
  }

  void uploadSendsTheChosenFile() {
    MainxFixture f;
    logIn(f);
    const QString path = QDir(f.w().home().upFolder()).filePath(QStringLiteral("report.bin"));
    const QByteArray data = pseudoRandomBytes(5000, 7);
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(data);
    }
    StatusLog log(f.w().comm());
    Pauses pauses(f.w(), f.clock);
    // The host must be asking for a file name before the send command runs, because the program's
    // first answer is that name.
    f.w().comm().SendText(QStringLiteral("UPL PROT:BPL\r"));
    VTRY_VERIFY(screenText(f.w().comm()).contains(QStringLiteral("送信するファイル名")));
    f.dialogs.chooseNextFile(path);
    f.w().runCommand(QStringLiteral("M_bplussend"));
    VTRY_COMPARE_WITH_TIMEOUT(f.sim->bplusHost().record.sessionsOk, 1, 600'000);
    QCOMPARE(f.sim->bplusHost().record.uploads.size(), size_t{1});
    QCOMPARE(f.sim->bplusHost().record.uploads.begin()->second, data);
    VTRY_COMPARE(log.statuses, (QList<int>{3, 0}));
    QCOMPARE(f.w().flags().TransferMode, QString());
    QCOMPARE(f.w().comm().XferSource(), path);
    // The send waits two seconds after answering the host's question.
    QCOMPARE(pauses.meant, QList<qint64>{2000});
    // value(0) gives 0 for an empty list, so a missing pause fails the check instead of reading
    // past the end.
    QVERIFY2(pauses.lasted.value(0) >= 2000, qPrintable(QString::number(pauses.lasted.value(0))));
  }

  // Left to us: a cancelled send dialog clears "B_SD", so the host's next ENQ
  // can start a receive again.
  void cancelledSendClearsTheMode() {
    MainxFixture f;
    logIn(f);
    f.dialogs.chooseNextFile(std::nullopt);
    // Drops what the login wrote, so that anything found afterwards comes from the send command.
    f.written.clear();
    f.w().runCommand(QStringLiteral("M_bplussend"));
    QCOMPARE(f.w().flags().TransferMode, QString());
    QVERIFY(f.written.isEmpty());
  }

  // The host never gets a path it cannot be given in code page 932.
  void unwritablePathIsNotSent() {
    MainxFixture f;
    logIn(f);
    // The emoji has no code in code page 932, while the two kanji before it do. The message must
    // show the name whole all the same.
    f.dialogs.chooseNextFile(QDir(f.w().home().upFolder()).filePath(QStringLiteral("日記😀.txt")));
    f.written.clear();
    f.w().runCommand(QStringLiteral("M_bplussend"));
    QVERIFY(f.written.isEmpty());
    QCOMPARE(f.w().flags().TransferMode, QString());
    QVERIFY(f.dialogs.records().back().kind == ScriptedDialogs::Record::Kind::Message);
    QCOMPARE(f.dialogs.records().back().title, QStringLiteral("ＢＰＬＵＳ エラー"));
    QVERIFY(f.dialogs.records().back().text.contains(QStringLiteral("日記😀.txt")));
  }

  // Nor a file that is a named pipe: its open would hold the program until a writer came.
  void namedPipeIsNotSent() {
    MainxFixture f;
    logIn(f);
    const QString path = QDir(f.w().home().upFolder()).filePath(QStringLiteral("pipe.lzh"));
    const NamedPipe pipe(path);
    QVERIFY(pipe.made());
    f.dialogs.chooseNextFile(path);
    f.written.clear();
    f.w().runCommand(QStringLiteral("M_bplussend"));
    QVERIFY(!pipe.opened());
    QVERIFY(f.written.isEmpty());
    QCOMPARE(f.w().flags().TransferMode, QString());
    const ScriptedDialogs::Record& box = f.dialogs.records().back();
    QCOMPARE(box.title, QStringLiteral("ＢＰＬＵＳ エラー"));
    QVERIFY2(box.text.contains(path) && box.text.contains(QStringLiteral("名前付きパイプ")),
             qPrintable(box.text));
  }

  // A download that cannot be written (a full disk) names the file in the error box.
  void failedWriteNamesTheFile() {
    MainxFixture f;
    logIn(f);
    const QString part =
        QDir(f.w().home().downFolder()).filePath(QString::fromLatin1(newestLibraryFile().name + ".part"));
    // The download is written under the name with ".part" added. A link from there to /dev/full
    // opens normally, but writing to it fails as on a full disk.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), part));
    StatusLog log(f.w().comm());
    const QString cwd = QDir::currentPath();
    f.w().findChild<QAction*>(QStringLiteral("m_bplsnew"))->trigger();
    VTRY_COMPARE_WITH_TIMEOUT(log.statuses, (QList<int>{3, -1}), 600'000);
    QDir::setCurrent(cwd);
    // The plain message must not appear as well: this failure has its own text, with the file
    // named after the line break.
    QCOMPARE(errorBoxes(f.dialogs), 0);
    const auto& box = f.dialogs.records().back();
    QCOMPARE(box.title, QStringLiteral("ＢＰＬＵＳ エラー"));
    QVERIFY(box.text.startsWith(QStringLiteral("異常終了しました\n")));
    QVERIFY2(box.text.contains(part), qPrintable(box.text));
  }

  void carrierLostFailsOnceAndComesBack() {
    MainxFixture f;
    logIn(f);
    StatusLog log(f.w().comm());
    f.w().findChild<QAction*>(QStringLiteral("m_bplsall"))->trigger();
    // Status 3 shows that a receive has begun, so the carrier is lost in the middle of a transfer
    // and not before it.
    VTRY_VERIFY_WITH_TIMEOUT(log.statuses.contains(3), 600'000);
    f.sim->setCarrier(false);
    VTRY_COMPARE(log.statuses, (QList<int>{3, -1}));
    QCOMPARE(errorBoxes(f.dialogs), 1);
    QCOMPARE(f.w().flags().TransferMode, QString());
    QCOMPARE(f.w().comm().TerminalMode(), 2);
    QVERIFY(f.w().controls().toolbar.button(7)->isEnabled());
    // Gives a late timer or a second report the time to show itself; the count of boxes must still
    // be one.
    f.clock.runFor(15'000);
    QCOMPARE(errorBoxes(f.dialogs), 1);
  }
};

// The class has Q_OBJECT and is declared in a source file, so moc's output is included after it.
QUORRIN_TEST(TestBPlusProgram);
#include "tst_bplus_program.moc"
