#include "common/mainx_fixture.h"
#include "common/tcp_host.h"
#include "common/test_registry.h"
#include "netmodem/net_line.h"
#include "shell/elided_widgets.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

enum class Failure { CarrierLost, FileNotWritable, TelnetFault };

}  // namespace

Q_DECLARE_METATYPE(Failure)

// What a user is shown when a transfer or the network modem's call goes
// wrong: the message boxes, and the status bar's activity area when a
// transfer ends; each failure must name its reason there.
class TestFailureReasons : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reasonReachesTheUser_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("B Plus, carrier lost")
        << Failure::CarrierLost << QStringLiteral("ＢＰＬＵＳ 異常終了：回線が切れました");
    QTest::newRow("B Plus, download not writable")
        << Failure::FileNotWritable
        << QStringLiteral("ＢＰＬＵＳ 異常終了：ファイルを読み書きできませんでした");
    QTest::newRow("telnet fault") << Failure::TelnetFault
                                  << QStringLiteral("telnet の決まりに合わないデータ");
  }
  void reasonReachesTheUser() {
    QFETCH(Failure, failure);
    QFETCH(QString, reason);
    const bool network = failure == Failure::TelnetFault;
    MainxFixture::LineMaker netModem = [](Clock& clock, const QString& dir) {
      return std::make_unique<NetLine>(clock, QDir(dir).filePath(QStringLiteral("phonebook.ini")));
    };
    MainxFixture f([](Settings& s) { s.AccessPoint = QStringLiteral("FENICS-LOAD3"); },
                   network ? netModem : MainxFixture::LineMaker());
    std::unique_ptr<TcpHost> host;
    if (network) {
      host = std::make_unique<TcpHost>(f.clock, 3, true);
      QFile book(QDir(f.dir.path()).filePath(QStringLiteral("phonebook.ini")));
      QVERIFY(book.open(QIODevice::WriteOnly));
      book.write("0120-00-0003=127.0.0.1:" + QByteArray::number(host->port()) + "\n");
      book.close();
    }
    QStringList shown;
    QObject::connect(&f.w().comm(), &Comm::commEvent, &f.w(), [&] {
      if (f.w().comm().CommEvent() == Comm::TransferChanged &&
          f.w().comm().TransferStatus() == Comm::TransferFailed)
        shown << f.w().statusPanels().transferProgress()->fullText();
    });
    f.w().dialCommand();
    QVERIFY(f.w().flags().online());

    const QString cwd = QDir::currentPath();
    switch (failure) {
      case Failure::CarrierLost:
        f.w().findChild<QAction*>(QStringLiteral("m_bplsall"))->trigger();
        VTRY_COMPARE_WITH_TIMEOUT(f.w().comm().TransferStatus(), Comm::TransferRunning, 600'000);
        f.sim->setCarrier(false);
        VTRY_COMPARE(f.w().comm().TransferStatus(), Comm::TransferFailed);
        break;
      case Failure::FileNotWritable: {
        const QString part =
            QDir(f.w().home().downFolder()).filePath(QString::fromLatin1(newestLibraryFile().name + ".part"));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), part));
        f.w().findChild<QAction*>(QStringLiteral("m_bplsnew"))->trigger();
        VTRY_COMPARE_WITH_TIMEOUT(f.w().comm().TransferStatus(), Comm::TransferFailed, 600'000);
        break;
      }
      case Failure::TelnetFault:
        // A subnegotiation broken off by a command that has no place in it.
        host->sendRaw(QByteArray("\xFF\xFA\x18\xFF\xF1", 5));
        VTRY_VERIFY(!f.dialogs.records().isEmpty());
        QVERIFY(f.w().comm().CarrierDetect());
        break;
    }
    QDir::setCurrent(cwd);
    for (const auto& record : f.dialogs.records()) shown << record.text;
    QVERIFY2(shown.filter(reason).size() == 1, qPrintable(shown.join(u'\n')));
  }
};

QUORRIN_TEST(TestFailureReasons);
#include "tst_failure_reasons.moc"
