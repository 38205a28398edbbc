/*
 * Runs SystemDesktop with real child processes: shell scripts in temporary folders stand for the
 * editors and the desktop's opener, and write their arguments to a file that the test waits for.
 * ScopedEnv objects steer the choice of program through QUORRIN_EDITOR, VISUAL and PATH, and must
 * be in place before the desktop is asked to open something.
 */
#include "common/test_registry.h"
#include "platform/desktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // `had_` is needed because qgetenv returns an empty value both for an unset variable and for one
  // set to nothing. Both members are read in the initialiser list, before the body overwrites the
  // variable.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name_, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the string literals used here
  // do.
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace

class TestSystemDesktop : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void configuredEditorStartsWithItsArgumentsAndNoShell() {
    QTemporaryDir dir;
    // The space in the file name makes the quotes in the command necessary.
    const QString editor = QDir(dir.path()).filePath(QStringLiteral("my editor"));
    const QString out = QDir(dir.path()).filePath(QStringLiteral("args.txt"));
    const QString pwned = QDir(dir.path()).filePath(QStringLiteral("pwned"));
    QFile script(editor);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes to a .tmp file and renames it, so `out` appears only when complete and the
    // waiting test cannot read half of it.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(out)
                     .toUtf8());
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A shell would end the command at the semicolon and run touch. Split without one, `;touch`
    // and the path are ordinary arguments, so five arrive in all, the opened file last.
    const QString command = QStringLiteral("\"%1\" --new-window \"two words\" ;touch %2").arg(editor, pwned);
    ScopedEnv quorrinEditor("QUORRIN_EDITOR", command.toUtf8());
    ScopedEnv visual("VISUAL", QByteArrayLiteral("/nonexistent/visual-editor"));

    SystemDesktop desktop;
    QVERIFY(desktop.openTextEditor(QStringLiteral("/tmp/F261216.log")));

    // The editor is a separate process and may write its file after openTextEditor() has returned.
    QTRY_VERIFY(QFile::exists(out));
    QFile args(out);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("--new-window"), QStringLiteral("two words"),
                          QStringLiteral(";touch"), pwned, QStringLiteral("/tmp/F261216.log")}));
    QVERIFY(!QFile::exists(pwned));
  }

  // VISUAL names a terminal editor more often than not; a file goes to the
  // desktop's opener instead, and an empty memo has nothing to open.
  void withoutGraphicalEditorTheDesktopOpensFiles() {
    QTemporaryDir bin;
    const QString out = QDir(bin.path()).filePath(QStringLiteral("opened.txt"));
    const auto writeScript = [&](const QString& name) {
      QFile script(QDir(bin.path()).filePath(name));
      QVERIFY(script.open(QIODevice::WriteOnly));
      // The script puts its own name first, so the output tells which of the two programs was run.
      script.write(QStringLiteral("#!/bin/sh\necho %1 \"$@\" > '%2.tmp' && mv '%2.tmp' '%2'\n")
                       .arg(name, out)
                       .toUtf8());
      script.close();
      QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    writeScript(QStringLiteral("xdg-open"));
    writeScript(QStringLiteral("vi"));
    // The scripts' folder comes first and so hides an installed xdg-open or vi. The system folders
    // stay because the scripts need mv.
    ScopedEnv path("PATH", QFile::encodeName(bin.path()) + ":/bin:/usr/bin");
    ScopedEnv quorrinEditor("QUORRIN_EDITOR", QByteArray());
    ScopedEnv visual("VISUAL", QByteArrayLiteral("vi"));
    // findExecutable searches the PATH set above, so this check has to follow it.
    for (const char* editor : {"gnome-text-editor", "gedit", "mousepad", "kate", "kwrite", "pluma", "xed",
                               "leafpad", "featherpad"})
      if (!QStandardPaths::findExecutable(QString::fromLatin1(editor)).isEmpty())
        QSKIP("a graphical editor is installed here");

    SystemDesktop desktop;
    // Fails although both scripts could be started: without a path there is nothing to hand to the
    // opener.
    QVERIFY(!desktop.openTextEditor(QString()));
    QVERIFY(desktop.openShiftJisText(QStringLiteral("/tmp/F261216.log")));

    QTRY_VERIFY(QFile::exists(out));
    QFile opened(out);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QByteArrayLiteral("xdg-open /tmp/F261216.log\n"));
  }

  void noEditorAnywhereIsAFailure() {
    QTemporaryDir emptyPath;
    // With only an empty folder in PATH, gedit is not found by name even where it is installed.
    ScopedEnv path("PATH", QFile::encodeName(emptyPath.path()));
    ScopedEnv quorrinEditor("QUORRIN_EDITOR", QByteArrayLiteral("no-such-editor --flag"));
    ScopedEnv visual("VISUAL", QByteArrayLiteral("gedit"));
    SystemDesktop desktop;
    QVERIFY(!desktop.openTextEditor(QString()));
  }
};

QUORRIN_TEST(TestSystemDesktop);
#include "tst_system_desktop.moc"
