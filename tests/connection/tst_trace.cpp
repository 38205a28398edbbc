#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QLoggingCategory>
#include <QTest>

namespace {

QStringList* traced = nullptr;

void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (traced) *traced << QString::fromLatin1(context.category) + u' ' + message;
}

// Every category of the program on, and what they say kept, for one test.
class Trace {
 public:
  Trace() {
    traced = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("quorrin.*.debug=true"));
    previous_ = qInstallMessageHandler(keep);
  }
  ~Trace() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    traced = nullptr;
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  QStringList lines;

 private:
  QtMessageHandler previous_;
};

}  // namespace

class TestTrace : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A user sends a trace with a bug report: it tells what the line, the
  // waits, the modem, the transfers and the settings did, and never the password.
  void traceHoldsNoPassword() {
    Trace trace;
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
