#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "common/trace_capture.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QTest>

class TestTrace : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A user sends a trace with a bug report: it tells what the line, the
  // waits, the modem, the transfers and the settings did, and never the password.
  void traceHoldsNoPassword() {
    TraceCapture trace;
    MainxFixture f;
    const QString password = f.w().settings().Password;
    QVERIFY(f.w().SaveSettings());
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());
    QVERIFY(f.written.contains(password.toLatin1() + '\r'));
    const QString cwd = QDir::currentPath();
    QList<int> statuses;
    QObject::connect(&f.w().comm(), &Comm::commEvent, &f.w(), [&] {
      if (f.w().comm().CommEvent() == Comm::TransferChanged) statuses << f.w().comm().TransferStatus();
    });
    f.w().findChild<QAction*>(QStringLiteral("m_bplsnew"))->trigger();
    VTRY_COMPARE_WITH_TIMEOUT(statuses, (QList<int>{Comm::TransferRunning, Comm::TransferEnded}), 600'000);
    QDir::setCurrent(cwd);

    const QString all = trace.lines.join(u'\n');
    for (const char* expected :
         {"quorrin.line opened", "quorrin.line wrote", "quorrin.line read", "quorrin.wait waiting",
          "quorrin.wait login step:", "quorrin.modem modem command", "quorrin.modem result CONNECT",
          "quorrin.bplus packet", "quorrin.bplus transfer ended well", "quorrin.settings wrote"})
      QVERIFY2(all.contains(QString::fromLatin1(expected)), expected);
    const QByteArray bytes = password.toLatin1();
    for (const QString& secret :
         {password, QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toHex(' ')),
          QString::fromLatin1(bytes.toHex().toUpper())})
      QVERIFY2(!all.contains(secret), qPrintable(secret));
    // The settings file keeps the password as a code, which gives it away as well.
    const QString code = f.w().settings().PasswordCode;
    QVERIFY(!code.isEmpty());
    QVERIFY(!all.contains(code));
  }
};

QUORRIN_TEST(TestTrace);
#include "tst_trace.moc"
