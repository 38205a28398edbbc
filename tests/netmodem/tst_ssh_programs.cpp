#include "common/file_bytes.h"
#include "common/mainx_fixture.h"
#include "common/terminfo.h"
#include "common/test_registry.h"
#include "core/emulation/screen_text.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

// Real processes keep real time: limits generous for a loaded machine.
constexpr int kHostMs = 60'000;

// The whole program calling Debian's OpenSSH server, whose every session runs
// `host.sh` of a folder of the test's: the user works in what it starts,
// through the program's window, as on any host.
struct ProgramOverSsh {
  QTemporaryDir folder;
  SshdHost host{{.command = QStringLiteral("/bin/sh ") + folder.filePath(QStringLiteral("host.sh"))}};
  TrustThisTime questions;
  MainxFixture f{[this](Clock& clock, const QString& dir) {
                   auto line = std::make_unique<NetLine>(
                       clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")), &questions);
                   line->setSshFolder(host.clientFolder());
                   return line;
                 },
                 MainxFixture::WallClock{}};

  QString path(const QString& name) const { return folder.filePath(name); }
  // What the host runs at the next call; `@` stands for the test's folder.
  bool hostRuns(QByteArray script) {
    script.replace('@', QFile::encodeName(folder.path()));
    QFile file(path(QStringLiteral("host.sh")));
    return file.open(QIODevice::WriteOnly) && file.write(script) == script.size();
  }
  QWidget* terminal() { return f.w().comm().view(); }
  bool showWindow() {
    f.w().showOnScreen();
    return QTest::qWaitFor([this] { return f.w().firstLayoutDone(); }, kHostMs) &&
           QTest::qWaitForWindowActive(&f.w());
  }
  // Dials as the user does in the terminal; true once the host's call is up
  // and the window has turned to it.
  bool call(const QByteArray& options = {}) {
    f.w().comm().SendText(QString::fromLatin1("ATDT" + host.address() + options + '\r'));
    const QAction* hostClip = f.w().findChild<QAction*>(QStringLiteral("M_hostClip"));
    return QTest::qWaitFor([&] { return f.w().comm().CarrierDetect() && hostClip->isVisible(); }, kHostMs);
  }
  QString screen() {
    const Screen& s = f.w().comm().terminal().screen();
    QString text;
    for (int row = 0; row < s.rows(); ++row) text += rowText(s, row) + u'\n';
    return text;
  }
  QString row(int r) { return rowText(f.w().comm().terminal().screen(), r); }
  void type(const char* text) { QTest::keyClicks(terminal(), QString::fromLatin1(text)); }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(terminal(), key, modifiers); }
  bool hungUp() {
    return QTest::qWaitFor([this] { return !f.w().comm().CarrierDetect(); }, kHostMs);
  }
};

#define NEEDS_SSHD(t)                                                       \
  if (!(t).host.problem().isEmpty()) QSKIP(qPrintable((t).host.problem())); \
  if (!(t).host.terminalsProblem().isEmpty()) QSKIP(qPrintable((t).host.terminalsProblem()))

#define NEEDS_PROGRAM(name)                                           \
  if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty()) \
  QFAIL(name " is not installed: bash scripts/deps.sh test installs it")

}  // namespace

class TestSshPrograms : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { qunsetenv("SSH_AUTH_SOCK"); }

  // A recorder on the host, its terminal in raw mode after the application
  // modes curses programs ask for (smkx): the keys typed in the window reach
  // it as the terminfo entry of the TERM it was given says, F1, F2 and Alt
  // with a letter included, which the window itself would otherwise take.
  void keysReachTheHostAsTerminfoSays() {
    ProgramOverSsh t;
    NEEDS_SSHD(t);
    QString problem;
    const QHash<QString, QByteArray> terminfo = terminfoStrings(QStringLiteral("xterm-256color"), &problem);
    QVERIFY2(!terminfo.isEmpty(), qPrintable(problem));
    struct Typed {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      const char* capability;
    };
    const Typed keys[] = {
        {Qt::Key_Up, {}, "kcuu1"},
        {Qt::Key_Down, {}, "kcud1"},
        {Qt::Key_Right, {}, "kcuf1"},
        {Qt::Key_Left, {}, "kcub1"},
        {Qt::Key_Home, {}, "khome"},
        {Qt::Key_End, {}, "kend"},
        {Qt::Key_Insert, {}, "kich1"},
        {Qt::Key_Delete, {}, "kdch1"},
        {Qt::Key_PageUp, {}, "kpp"},
        {Qt::Key_PageDown, {}, "knp"},
        {Qt::Key_Backspace, {}, "kbs"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "kcbt"},
        {Qt::Key_F1, {}, "kf1"},
        {Qt::Key_F2, {}, "kf2"},
        {Qt::Key_F5, {}, "kf5"},
        {Qt::Key_F10, {}, "kf10"},
        {Qt::Key_F12, {}, "kf12"},
        {Qt::Key_F1, Qt::ShiftModifier, "kf13"},
        {Qt::Key_F3, Qt::ControlModifier, "kf27"},
        {Qt::Key_Left, Qt::ControlModifier, "kLFT5"},
        {Qt::Key_Right, Qt::AltModifier, "kRIT3"},
        {Qt::Key_Up, Qt::ShiftModifier, "kUP"},
    };
    QByteArray expected;
    for (const Typed& k : keys) expected += terminfo.value(QString::fromLatin1(k.capability));
    expected += "\x1bt" + QByteArray(1, '\0') + "\x13";
    QVERIFY(
        t.hostRuns("printf 'TERM=%s\\r\\n' \"$TERM\"; tput smkx; stty raw -echo; printf 'READY\\r\\n'; "
                   "dd bs=1 count=" +
                   QByteArray::number(expected.size()) + " of=@/keys 2>/dev/null; touch @/done\n"));
    QVERIFY(t.showWindow());
    QVERIFY(t.call());
    QTRY_VERIFY2_WITH_TIMEOUT(t.screen().contains(QStringLiteral("READY")), qPrintable(t.screen()), kHostMs);
    QVERIFY2(t.screen().contains(QStringLiteral("TERM=xterm-256color")), qPrintable(t.screen()));
    for (const Typed& k : keys) t.key(k.key, k.modifiers);
    t.key(Qt::Key_T, Qt::AltModifier);
    t.key(Qt::Key_Space, Qt::ControlModifier);
    t.key(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(
        QFile::exists(t.path(QStringLiteral("done"))),
        qPrintable(QStringLiteral("the host got only %1 of %2 bytes: %3")
                       .arg(fileBytes(t.path(QStringLiteral("keys"))).size())
                       .arg(expected.size())
                       .arg(QString::fromLatin1(fileBytes(t.path(QStringLiteral("keys"))).toHex(' ')))),
        kHostMs);
    QCOMPARE(fileBytes(t.path(QStringLiteral("keys"))), expected);
    QVERIFY(t.hungUp());
  }

  // Backspace erases in a line read by the host's line discipline: its erase
  // character is ^? unless the call says ",bs" for a host that set ^H.
  void backspaceErasesInACookedRead() {
    ProgramOverSsh t;
    NEEDS_SSHD(t);
    QVERIFY(t.showWindow());
    for (const char* options : {"", ",bs"}) {
      const QByteArray erase = *options ? "stty erase '^H'; " : "";
      QVERIFY(t.hostRuns(erase + "printf 'name? '; read x; printf '%s' \"$x\" > @/line\n"));
      QFile::remove(t.path(QStringLiteral("line")));
      QVERIFY(t.call(options));
      QTRY_VERIFY2_WITH_TIMEOUT(t.screen().contains(QStringLiteral("name?")), qPrintable(t.screen()),
                                kHostMs);
      t.type("abcx");
      t.key(Qt::Key_Backspace);
      t.type("d");
      t.key(Qt::Key_Return);
      QVERIFY(t.hungUp());
      QCOMPARE(fileBytes(t.path(QStringLiteral("line"))), QByteArray("abcd"));
    }
  }

  // The host's terminal has the window's grid and follows it as the window changes.
  void sizeFollowsTheWindow() {
    ProgramOverSsh t;
    NEEDS_SSHD(t);
    QVERIFY(t.hostRuns("while read x; do stty size > @/size; echo told; done\n"));
    QVERIFY(t.showWindow());
    QVERIFY(t.call());
    // What the host says of its size after a line typed, and what it should say.
    const auto told = [&] {
      QFile::remove(t.path(QStringLiteral("size")));
      t.key(Qt::Key_Return);
      // The shell makes the file before it writes the line.
      const bool answered =
          QTest::qWaitFor([&] { return fileBytes(t.path(QStringLiteral("size"))).endsWith('\n'); }, kHostMs);
      return answered ? fileBytes(t.path(QStringLiteral("size"))) : QByteArray("no answer");
    };
    const auto grid = [&] {
      return QByteArray::number(t.f.w().comm().Rows()) + ' ' + QByteArray::number(t.f.w().comm().Columns()) +
             '\n';
    };
    const QByteArray first = told();
    QCOMPARE(first, grid());
    const int columns = t.f.w().comm().Columns();
    t.f.w().showNormal();
    t.f.w().resize(600, 400);
    QTRY_VERIFY_WITH_TIMEOUT(t.f.w().comm().Columns() < columns, kHostMs);
    const QByteArray after = told();
    QCOMPARE(after, grid());
    t.key(Qt::Key_D, Qt::ControlModifier);
    QVERIFY(t.hungUp());
  }

  // Paging in less with the keys of its terminfo entry, and leaving it.
  void pagingInLess() {
    NEEDS_PROGRAM("less");
    ProgramOverSsh t;
    NEEDS_SSHD(t);
    QByteArray lines;
    for (int i = 1; i <= 300; ++i) lines += "line " + QByteArray::number(i) + '\n';
    QFile text(t.path(QStringLiteral("lines.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write(lines) == lines.size());
    text.close();
    QVERIFY(t.hostRuns("exec less @/lines.txt\n"));
    QVERIFY(t.showWindow());
    QVERIFY(t.call());
    QTRY_VERIFY2_WITH_TIMEOUT(t.row(0) == QStringLiteral("line 1"), qPrintable(t.screen()), kHostMs);
    const int rows = t.f.w().comm().Rows();
    t.key(Qt::Key_PageDown);
    QTRY_VERIFY2_WITH_TIMEOUT(t.row(0) == QStringLiteral("line %1").arg(rows), qPrintable(t.screen()),
                              kHostMs);
    t.key(Qt::Key_End);
    QTRY_VERIFY2_WITH_TIMEOUT(t.screen().contains(QStringLiteral("line 300\n")), qPrintable(t.screen()),
                              kHostMs);
    t.key(Qt::Key_Home);
    QTRY_VERIFY2_WITH_TIMEOUT(t.row(0) == QStringLiteral("line 1"), qPrintable(t.screen()), kHostMs);
    t.type("q");
    QVERIFY(t.hungUp());
  }

  // Editing in vim with the arrows, Backspace, Home, End and Delete, then
  // leaving it with Escape and :wq.
  void editingInVim() {
    NEEDS_PROGRAM("vi");
    ProgramOverSsh t;
    NEEDS_SSHD(t);
    QVERIFY(t.hostRuns("exec vi -u NONE -i NONE -N -c 'set backspace=2 showmode' @/edit.txt\n"));
    QVERIFY(t.showWindow());
    QVERIFY(t.call());
    QTRY_VERIFY2_WITH_TIMEOUT(t.row(1) == QStringLiteral("~"), qPrintable(t.screen()), kHostMs);
    t.type("i");
    QTRY_VERIFY2_WITH_TIMEOUT(t.screen().contains(QStringLiteral("-- INSERT --")), qPrintable(t.screen()),
                              kHostMs);
    t.type("abXc");
    t.key(Qt::Key_Left);
    t.key(Qt::Key_Backspace);
    t.key(Qt::Key_Home);
    t.key(Qt::Key_Delete);
    t.type("1");
    t.key(Qt::Key_End);
    t.type("2");
    t.key(Qt::Key_Escape);
    QTRY_VERIFY2_WITH_TIMEOUT(!t.screen().contains(QStringLiteral("-- INSERT --")), qPrintable(t.screen()),
                              kHostMs);
    t.type(":wq");
    t.key(Qt::Key_Return);
    QVERIFY(t.hungUp());
    QCOMPARE(fileBytes(t.path(QStringLiteral("edit.txt"))), QByteArray("1bc2\n"));
  }
};

QUORRIN_TEST(TestSshPrograms);
#include "tst_ssh_programs.moc"
