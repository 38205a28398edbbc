/*
 * Logs in live from the dialing directory, then tries the same entry offline against the log of
 * that call, and requires both to agree step by step. The live side is read from the trace and the
 * boxes shown, the trial side from its outcomes; both become lists of the same words, so they
 * compare directly. The summary shown in the entry's dialog is checked against the trial too. The
 * order matters: the log must have taken in the end of the call before the trial reads it.
 * Simulated hosts run on the fixture's clock, the SSH server in real time.
 */
#include "common/find_control.h"
#include "common/login_host.h"
#include "common/mainx_fixture.h"
#include "common/tcp_host.h"
#include "common/test_registry.h"
#include "common/trace_capture.h"
#include "connection/login_failure_text.h"
#include "directory/entry_dialog.h"
#include "directory/trial_text.h"
#include "login/directory.h"
#include "login/login_trial.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kLoginMs = 300'000;  // program time; the hosts of real processes keep theirs

// phonebook.ini in UTF-8, which its byte order mark says.
bool writeBook(const QString& path, const QByteArray& text) {
  const QByteArray bytes = "\xEF\xBB\xBF" + text;
  QFile file(path);
  // A short write counts as a failure too, since write returns the number of bytes it took, or -1
  // on error.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The lines a host read, whatever ends them: a telnet client ends a line with CR NUL.
QByteArray lines(QByteArray heard) { return heard.replace('\n', "").replace('\0', ""); }

// The only entry of the book, as the directory reads it.
DirectoryEntry bookEntry(const QString& book) {
  QString problem;
  const std::optional<Directory> directory = Directory::read(book, &problem);
  // Anything but exactly one entry ends the whole test program, because there would be nothing
  // meaningful to return.
  if (!directory || directory->entries().size() != 1) qFatal("book not read: %s", qPrintable(problem));
  return directory->entries().first();
}

// How each step of a login went, in the live login's words where it stopped:
// the trace names each step that sent its line, the box says why it stopped.
QStringList liveSteps(const QStringList& trace, const QList<ScriptedDialogs::Record>& boxes,
                      qsizetype steps) {
  // Steps are sent in order, so their count is also the index of the first step that was not sent.
  // With three steps, two sent lines and one box, the result is "step 1 sent", "step 2 sent" and
  // the box's text.
  qsizetype sent = 0;
  for (const QString& line : trace)
    if (line.startsWith(u"quorrin.wait login step"_s) && line.endsWith(u" sent"_s)) ++sent;
  QStringList out;
  for (qsizetype i = 0; i < steps; ++i) {
    if (i < sent) {
      out << u"step %1 sent"_s.arg(i + 1);
    } else if (i == sent && !boxes.isEmpty()) {
      // Only the step right after the last one sent gets the reason; the steps behind it were not
      // reached.
      out << boxes.first().text;
    } else {
      out << u"not reached"_s;
    }
  }
  // A successful login has one item more than it has steps. A box shown after the last step was
  // sent would rule it out.
  if (sent == steps && boxes.isEmpty()) out << u"logged in"_s;
  return out;
}

// Gives the trial in the wording of liveSteps, so that QCOMPARE names the first step on which the
// two differ.
QStringList trialSteps(const Trial& trial) {
  QStringList out;
  for (qsizetype i = 0; i < trial.steps.size(); ++i) {
    const TrialStep& step = trial.steps.at(i);
    switch (step.outcome) {
      case TrialStep::Outcome::Matched:
      case TrialStep::Outcome::SentAtOnce:
        out << u"step %1 sent"_s.arg(i + 1);
        break;
      case TrialStep::Outcome::Waits:
      case TrialStep::Outcome::Fails:
        // The failure is read for these two outcomes only, so the trial has to set it for both.
        // Its text must match the live login's message box word for word.
        out << loginFailureText(*step.failure);
        break;
      case TrialStep::Outcome::NotReached:
        out << u"not reached"_s;
        break;
    }
  }
  if (trial.loggedIn) out << u"logged in"_s;
  return out;
}

// What the secrets and lines the trial says went would have put on the line.
QByteArray trialLines(const Trial& trial, const MemorySecretStore& store, const DirectoryEntry& entry) {
  // Trial steps and entry steps share their index. For a secret the trial says only that it went,
  // so the value is looked up by the entry's key. A step with an empty line still adds its
  // carriage return, as the last step of the service's login does.
  QByteArray sent;
  for (qsizetype i = 0; i < trial.steps.size(); ++i) {
    const TrialStep& step = trial.steps.at(i);
    if (step.outcome != TrialStep::Outcome::Matched && step.outcome != TrialStep::Outcome::SentAtOnce)
      continue;
    sent += (step.secret ? store.secrets().value(entry.steps.at(i).secretKey) : step.sent).toUtf8() + '\r';
  }
  return sent;
}

// The main window's dialing directory, the book's only entry in its dialog,
// "試す" pressed there: the summary its pane shows.
QString triedInTheWindow(MainxFixture& f) {
  // The drive function runs for the directory first. Pressing "change" there opens the entry's
  // dialog, which calls the same function again before click returns; that inner call takes the
  // branch above, presses the button and reads the label. Both dialogs are then left by reject.
  QString summary;
  f.drive = [&summary](QDialog& dialog) {
    if (dialog.objectName() == u"DirectoryEntry"_s) {
      findControl<QPushButton>(&dialog, u"tryLogin"_s)->click();
      // Read straight after the click, so the trial has to finish within it.
      summary = findControl<QLabel>(&dialog, u"trialSummary"_s)->text();
      dialog.reject();
      return;
    }
    auto* list = findControl<QTreeWidget>(&dialog, u"entries"_s);
    list->setCurrentItem(list->topLevelItem(0));
    findControl<QPushButton>(&dialog, u"change"_s)->click();
    dialog.reject();
  };
  f.w().runCommand(u"M_dir"_s);
  return summary;
}

// Only starts the call: callers wait for loginEnded. The dialog is not rejected here, so pressing
// "dial" has to close it.
void dialTheEntry(MainxFixture& f) {
  f.drive = [](QDialog& dialog) {
    auto* list = findControl<QTreeWidget>(&dialog, u"entries"_s);
    list->setCurrentItem(list->topLevelItem(0));
    findControl<QPushButton>(&dialog, u"dial"_s)->click();
  };
  f.w().runCommand(u"M_dir"_s);
}

// True for a login that failed as well as for one that got in, since the rows that fail wait for
// it too.
bool loginEnded(const QStringList& trace) {
  for (const QString& line : trace)
    if (line.startsWith(u"quorrin.wait login replay ended"_s)) return true;
  return false;
}

// The position of the secret matters to the tests, which fetch its key by index: second of three
// steps here, fifth of six for the service, fourth of five over SSH.
const QByteArray kHostSteps =
    "@wait=login:\n@send=guest\n@wait=Password:\n@secret=phonebook/test-2\n@wait=Select [1-2]:\n@send=1\n"_ba;
const QByteArray kServiceSteps =
    "@wait=HOST NAME:\n@send=NIFTY\n@wait=(RETURN=TTY):\n@send=\n@wait=サービスコード\n@send=SVC\n"
    "@wait=利用者ＩＤ\n@send=ABC01234\n@wait=パスワード\n@secret=phonebook/svc-5\n@wait=番号またはコマンド＞\n@send=\n"_ba;
const QByteArray kSshSteps =
    "@wait=*\n@send=C NIF\n@wait=サービスコード\n@send=SVC\n@wait=利用者ＩＤ\n@send=ABC01234\n"
    "@wait=パスワード\n@secret=phonebook/ssh-4\n@wait=番号またはコマンド＞\n@send=\n"_ba;

}  // namespace

// A login replayed live on a call from the dialing directory, then tried
// offline against the log that call left: step for step the same.
class TestLoginTrialLive : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameAsTheLiveLogin_data() {
    QTest::addColumn<QString>("host");  // "login": a host's own login; "service": the service, by TCP
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QString>("secret");   // in the store
    QTest::addColumn<QByteArray>("more");  // the entry's lines after its steps
    // Test data must have exactly the column's type, so the rows wrap their lambdas in
    // std::function by hand.
    QTest::addColumn<std::function<void(LoginHost&)>>("make");
    const QString password = QString::fromLatin1(kPassword);
    const auto plain = [](LoginHost&) {};
    QTest::newRow("a host's own login")
        << u"login"_s << false << password << QByteArray() << std::function<void(LoginHost&)>(plain);
    QTest::newRow("its prompts in pieces and late") << u"login"_s << false << password << QByteArray()
                                                    << std::function<void(LoginHost&)>([](LoginHost& h) {
                                                         h.pieceMs = 300;
                                                         h.delayMs = 20'000;
                                                       });
    QTest::newRow("a wrong secret, refused")
        << u"login"_s << false << u"wrong"_s << QByteArray() << std::function<void(LoginHost&)>(plain);
    // The empty refusal line takes away the texts that end the row above early, so the same wrong
    // secret runs into the step's limit.
    QTest::newRow("a wrong secret, at the step's limit")
        << u"login"_s << false << u"wrong"_s << "@refusal=\n"_ba << std::function<void(LoginHost&)>(plain);
    QTest::newRow("the host never prompts")
        << u"login"_s << false << password << QByteArray()
        << std::function<void(LoginHost&)>([](LoginHost& h) { h.prompts = false; });
    QTest::newRow("the host hangs up at the password")
        << u"login"_s << false << password << QByteArray()
        << std::function<void(LoginHost&)>([](LoginHost& h) { h.dropAtPassword = true; });
    QTest::newRow("the service over telnet")
        << u"service"_s << true << u"PASS"_s << QByteArray() << std::function<void(LoginHost&)>(plain);
    QTest::newRow("the service, raw")
        << u"service"_s << false << u"PASS"_s << QByteArray() << std::function<void(LoginHost&)>(plain);
    QTest::newRow("the service, a wrong secret")
        << u"service"_s << true << u"PAS"_s << QByteArray() << std::function<void(LoginHost&)>(plain);
  }
  // No row states an outcome. The live login is the measure and the trial has to agree with it, so
  // one body serves logins that succeed and logins that fail.
  void sameAsTheLiveLogin() {
    QFETCH(QString, host);
    QFETCH(bool, telnet);
    QFETCH(QString, secret);
    QFETCH(QByteArray, more);
    QFETCH(std::function<void(LoginHost&)>, make);
    MainxFixture f([](Settings&) {},
                   [](Clock& clock, const QString& dir) {
                     return std::make_unique<NetLine>(clock, QDir(dir).filePath(u"phonebook.ini"_s));
                   });
    f.secrets.setAvailable(true);
    LoginHost loginHost(f.clock);
    make(loginHost);
    // Both hosts are listening in each row; the port written into the book decides which one is
    // called.
    TcpHost serviceHost(f.clock, 7, telnet);
    const bool service = host == u"service"_s;
    const quint16 port = service ? serviceHost.port() : loginHost.port();
    const QString book = f.w().home().phoneBookFile();
    // The protocol is always spelled out, so the line does not have to judge it by the host's
    // first bytes. The extra lines go last and so belong to the same entry.
    QVERIFY(writeBook(book, "@address=127.0.0.1:" + QByteArray::number(port) + (telnet ? ",telnet" : ",raw") +
                                "\n@name=Test host\n" + (service ? kServiceSteps : kHostSteps) + more));
    const DirectoryEntry entry = bookEntry(book);
    // The key is taken from the entry as read back from the book, so the live login and the trial
    // look under the same one.
    f.secrets.write(entry.steps.at(service ? 4 : 1).secretKey, secret);

    const TraceCapture trace;
    dialTheEntry(f);
    VTRY_VERIFY_WITH_TIMEOUT(loginEnded(trace.lines), kLoginMs);
    // What came in reaches the log within a second.
    f.clock.runFor(2'000);
    const QStringList live = liveSteps(trace.lines, f.dialogs.records(), entry.steps.size());
    const int reads = f.secrets.reads();

    const Trial trial = tryLogin(f.w().home().logFolder(), entry);
    // Shows that the trial found the log of this very call and not some other file.
    QCOMPARE(trial.found.file, f.w().comm().CaptureFileName());
    QCOMPARE(trialSteps(trial), live);
    const QByteArray& heard = service ? serviceHost.heard : loginHost.heard;
    // The step lists could agree while the lines differ; this holds the trial against what
    // actually reached the host.
    QCOMPARE(trialLines(trial, f.secrets, entry), lines(heard));
    // The window runs a trial of its own over the same log, and its label must read like the
    // summary of the one above.
    QCOMPARE(triedInTheWindow(f), trialSummary(trial, entry));
    // Only the live login asked the store for its secret.
    QCOMPARE(f.secrets.reads(), reads);
  }

  // The same over SSH, to Debian's OpenSSH server, whose forced command is the simulated service.
  void sameOverSsh_data() {
    QTest::addColumn<QString>("secret");
    QTest::newRow("logged in") << u"PASS"_s;
    QTest::newRow("a wrong secret") << u"PAS"_s;
  }
  void sameOverSsh() {
    QFETCH(QString, secret);
    // Keeps a running SSH agent out of the login, so its keys are not offered to the test server.
    qunsetenv("SSH_AUTH_SOCK");
    const QString tool = QCoreApplication::applicationDirPath() + u"/../quorrin-hostsim"_s;
    SshdHost host({.command = tool + u" --stdio"_s});
    // A machine that cannot run the server or give it terminals skips the test instead of failing
    // it.
    if (!host.problem().isEmpty()) QSKIP(qPrintable(host.problem()));
    if (!host.terminalsProblem().isEmpty()) QSKIP(qPrintable(host.terminalsProblem()));
    // Declared before the fixture, because the line made there keeps a pointer to it and must be
    // destroyed first.
    TrustThisTime questions;
    // A separate server process does not follow a virtual clock, so this fixture runs on the wall
    // clock. The waits below are therefore real ones, QTRY and qWait, where the other test moves
    // the clock itself.
    MainxFixture f(
        [&](Clock& clock, const QString& dir) {
          auto line = std::make_unique<NetLine>(clock, QDir(dir).filePath(u"phonebook.ini"_s), &questions);
          line->setSshFolder(host.clientFolder());
          return line;
        },
        MainxFixture::WallClock{});
    f.secrets.setAvailable(true);
    const QString book = f.w().home().phoneBookFile();
    // The book is UTF-8, while the address names cp932 for the host's text; the Japanese waits can
    // match only when each is read in its own encoding.
    QVERIFY(writeBook(book, "@address=" + host.address() + ",cp932\n@name=Shell\n" + kSshSteps));
    const DirectoryEntry entry = bookEntry(book);
    f.secrets.write(entry.steps.at(3).secretKey, secret);

    const TraceCapture trace;
    dialTheEntry(f);
    QTRY_VERIFY_WITH_TIMEOUT(loginEnded(trace.lines), kLoginMs);
    QTest::qWait(2'000);
    const QStringList live = liveSteps(trace.lines, f.dialogs.records(), entry.steps.size());
    const int reads = f.secrets.reads();
    // Here the outcome is stated, so a call that broke off early cannot pass merely because the
    // trial agrees with it. With the wrong secret, step 4 still sends it and the refusal arrives
    // during step 5, hence 5/5.
    QCOMPARE(live.last(), secret == u"PASS"_s
                              ? u"logged in"_s
                              : u"ログイン 5/5 で止まりました: 「番号またはコマンド＞」を待つうちに、"
                                u"ホストがログインを断る「パスワードが違います」が来ました"_s);

    const Trial trial = tryLogin(f.w().home().logFolder(), entry);
    QCOMPARE(trial.found.file, f.w().comm().CaptureFileName());
    QCOMPARE(trialSteps(trial), live);
    QCOMPARE(triedInTheWindow(f), trialSummary(trial, entry));
    QCOMPARE(f.secrets.reads(), reads);
  }
};

QUORRIN_TEST(TestLoginTrialLive);
#include "tst_login_trial_live.moc"
