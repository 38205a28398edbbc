/*
 * Puts the program on a NetLine and drives it through its windows and menu actions against hosts
 * on loopback ports. One test makes a whole call, in which dialling, a B Plus download, a text
 * capture and hanging up follow each other on one connection, each step starting from the state
 * the last one left. The other dials with a phone book that cannot be read. In both, phonebook.ini
 * is created after the line but before the dial, so the book must not be needed any earlier.
 */
#include "common/file_bytes.h"
#include "common/mainx_fixture.h"
#include "common/tcp_host.h"
#include "common/test_registry.h"
#include "netmodem/net_line.h"
#include "sim/bplus/test_library.h"
#include "sim/service_texts.h"
#include "terminal/comm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <map>

// The whole program on its network modem: the phone book sends each access
// point's number to a host on a loopback port, raw or speaking telnet.
class TestNetLogin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void loginTransfersAndHangUp_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("road");
    QTest::addColumn<bool>("telnet");
    for (const bool telnet : {false, true}) {
      for (const int road : {2, 3, 4, 5, 7}) {
        const QByteArray name = (telnet ? "telnet host, " : "raw host, ") + QByteArray::number(road);
        QTest::newRow(name.constData()) << QStringLiteral("FENICS-LOAD%1").arg(road) << road << telnet;
      }
    }
  }
  void loginTransfersAndHangUp() {
    QFETCH(QString, key);
    QFETCH(int, road);
    QFETCH(bool, telnet);
    MainxFixture f([&key](Settings& s) { s.AccessPoint = key; },
                   [](Clock& clock, const QString& dir) {
                     return std::make_unique<NetLine>(clock,
                                                      QDir(dir).filePath(QStringLiteral("phonebook.ini")));
                   });
    // A host stands for every road though the row dials just one, so a number that led to the
    // wrong port would leave hosts[road]->calls at 0. Declared after the fixture, the hosts are
    // destroyed before it and do not outlive f.clock.
    std::map<int, std::unique_ptr<TcpHost>> hosts;
    QByteArray book = "; the access points of the test\n";
    for (const int r : {2, 3, 4, 5, 7}) {
      hosts[r] = std::make_unique<TcpHost>(f.clock, r, telnet);
      book +=
          "0120-00-000" + QByteArray::number(r) + "=127.0.0.1:" + QByteArray::number(hosts[r]->port()) + "\n";
    }
    QFile file(QDir(f.dir.path()).filePath(QStringLiteral("phonebook.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(book) == book.size());
    // Closing flushes what QFile still buffers, so the dial finds the complete book on disk.
    file.close();

    f.w().dialCommand();
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("YES"));
    QVERIFY(f.dialogs.records().isEmpty());
    QCOMPARE(hosts[road]->calls, 1);
    QCOMPARE(f.panel(3), QStringLiteral("CD"));

    // The working folder belongs to the whole process, so it is kept here and put back once the
    // transfer is over.
    const QString cwd = QDir::currentPath();
    f.w().findChild<QAction*>(QStringLiteral("m_bplsnew"))->trigger();
    VTRY_COMPARE_WITH_TIMEOUT(hosts[road]->bplus->record.sessionsOk, 1, 600'000);
    const LibraryFile& newest = newestLibraryFile();
    VTRY_COMPARE(fileBytes(QDir(f.w().home().downFolder()).filePath(QString::fromLatin1(newest.name))),
                 newest.data);
    QDir::setCurrent(cwd);

    const QString captured = QDir(f.w().home().downFolder()).filePath(QStringLiteral("capture.txt"));
    f.dialogs.chooseNextFile(captured);
    bool capturing = false;
    // Triggering M_textrec below does not return while its modal window is open, so the steps
    // inside that window are queued first and run from its event loop. If the expected window is
    // not the active one, capturing stays false and the check after the trigger fails.
    QTimer::singleShot(0, [&] {
      QWidget* window = QApplication::activeModalWidget();
      if (!window || window->objectName() != QStringLiteral("Stsbar2")) return;
      capturing = true;
      f.w().findChild<QAction*>(QStringLiteral("m_textnew"))->trigger();
      const QString temp = QDir(f.w().home().logFolder()).filePath(QStringLiteral("temp.txt"));
      VTRY_VERIFY_WITH_TIMEOUT(fileBytes(temp).contains(service_text::forumMessages(false)), 600'000);
      window->close();
    });
    f.w().findChild<QAction*>(QStringLiteral("M_textrec"))->trigger();
    QVERIFY(capturing);
    QVERIFY(fileBytes(captured).contains(service_text::forumMessages(false)));

    // The answer is queued before the action, because the question comes up while trigger() is
    // still running.
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().findChild<QAction*>(QStringLiteral("M_close"))->trigger();
    VTRY_VERIFY(f.offline());
    QVERIFY(!f.w().comm().CarrierDetect());
    VTRY_VERIFY(hosts[road]->callerGone());
  }

  // A phone book that is a named pipe is not waited on: the dial ends at
  // once with no carrier, and the user is told why the number led nowhere.
  void phoneBookThatIsAPipe() {
    MainxFixture f({}, [](Clock& clock, const QString& dir) {
      return std::make_unique<NetLine>(clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")));
    });
    const QString book = QDir(f.dir.path()).filePath(QStringLiteral("phonebook.ini"));
    // A plain blocking open of a pipe for reading waits until someone opens it for writing. Nobody
    // does here, so such an open would hang the dial.
    QCOMPARE(::mkfifo(QFile::encodeName(book).constData(), 0600), 0);
    f.w().dialCommand();
    QVERIFY(f.offline());
    VTRY_VERIFY(std::any_of(f.dialogs.records().begin(), f.dialogs.records().end(), [&](const auto& r) {
      return r.text.contains(book) && r.text.contains(QStringLiteral("名前付きパイプ"));
    }));
  }
};

QUORRIN_TEST(TestNetLogin);
#include "tst_net_login.moc"
