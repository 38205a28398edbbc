/*
 * Takes the main window online over a real SSH connection and back offline again. The fixture's
 * line gets a phone book path and the host's client folder; the test then sets the access point
 * and writes that phone book before it dials. Success is read from the online flag, the dialogs
 * shown and the host's connection count.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Real processes keep real time: limits generous for a loaded machine.
constexpr int kLoginMs = 120'000;

}  // namespace

// The whole program's own login through an SSH server whose forced command is
// the simulated service: the access point's number leads to it in the phone book.
class TestSshLogin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void serviceLogsInThroughSsh() {
    // ssh clients find a running agent through this variable; without it the keys of the user's
    // own agent take no part in the login.
    qunsetenv("SSH_AUTH_SOCK");
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../quorrin-hostsim");
    SshdHost host({.command = tool + QStringLiteral(" --stdio")});
    if (!host.problem().isEmpty()) QSKIP(qPrintable(host.problem()));
    if (!host.terminalsProblem().isEmpty()) QSKIP(qPrintable(host.terminalsProblem()));
    // Declared before the fixture, whose line is handed a pointer to it, so it is destroyed after
    // the fixture.
    TrustThisTime questions;
    MainxFixture f(
        [&](Clock& clock, const QString& dir) {
          auto line = std::make_unique<NetLine>(clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")),
                                                &questions);
          line->setSshFolder(host.clientFolder());
          return line;
        },
        MainxFixture::WallClock{});
    f.w().settings().AccessPoint = QStringLiteral("FENICS-LOAD3");
    QFile book(QDir(f.dir.path()).filePath(QStringLiteral("phonebook.ini")));
    const QByteArray entry = "0120-00-0003=" + host.address() + ",cp932\n";
    QVERIFY(book.open(QIODevice::WriteOnly) && book.write(entry) == entry.size());
    // QFile buffers what it is given; closing puts the entry on disk before the dial.
    book.close();

    f.w().dialCommand();
    QTRY_COMPARE_WITH_TIMEOUT(f.w().flags().OnlineFlag, QStringLiteral("YES"), kLoginMs);
    QVERIFY(f.dialogs.records().isEmpty());
    QCOMPARE(host.connections(), 1);

    // trigger() runs the connected slots before it returns, so the answer has to be queued first.
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().findChild<QAction*>(QStringLiteral("M_close"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.offline(), kLoginMs);
    QTRY_COMPARE_WITH_TIMEOUT(host.connections(), 0, kLoginMs);
  }
};

QUORRIN_TEST(TestSshLogin);
#include "tst_ssh_login.moc"
