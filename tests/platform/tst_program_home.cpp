#include "common/test_registry.h"
#include "platform/program_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestProgramHome : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void defaultDirectory_data() {
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<QString>("installedBinDir");
    QTest::addColumn<bool>("perUser");
    QTest::newRow("a build run in place") << QStringLiteral("build") << QStringLiteral("/usr/bin") << false;
    QTest::newRow("the installed program, even for root")
        << QStringLiteral("build") << QStringLiteral("build/") << true;
    QTest::newRow("a folder nobody may write")
        << QStringLiteral("locked") << QStringLiteral("/usr/bin") << true;
    QTest::newRow("a folder that is not there")
        << QStringLiteral("missing") << QStringLiteral("/usr/bin") << true;
  }
  void defaultDirectory() {
    QFETCH(QString, executableDir);
    QFETCH(QString, installedBinDir);
    QFETCH(bool, perUser);
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkdir(QStringLiteral("build")) && dir.mkdir(QStringLiteral("locked")));
    QVERIFY(
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner));
    const QString executable = dir.filePath(executableDir);
    const QString installed =
        installedBinDir.startsWith(QLatin1Char('/')) ? installedBinDir : dir.filePath(installedBinDir);
    if (executableDir == QStringLiteral("locked") && QFileInfo(executable).isWritable())
      QSKIP("run as root: every folder is writable");

    const QString chosen =
        defaultProgramDir(executable, installed, QStringLiteral("/home/u/.local/share/quorrin"));

    QCOMPARE(chosen, perUser ? QStringLiteral("/home/u/.local/share/quorrin") : executable);
  }
};

QUORRIN_TEST(TestProgramHome);
#include "tst_program_home.moc"
