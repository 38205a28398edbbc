#include "common/test_registry.h"
#include "core/port_map.h"

#include <QTest>

class TestPortMap : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void mapping() {
    PortMap ports;
    QCOMPARE(ports.device(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(ports.device(4), QStringLiteral("/dev/ttyS3"));
    QVERIFY(ports.add(QStringLiteral("COM1=sim")));
    QVERIFY(ports.add(QStringLiteral("com3=/dev/ttyUSB0")));
    QCOMPARE(ports.device(1), PortMap::kSimulator);
    QCOMPARE(ports.device(3), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(ports.device(2), QStringLiteral("/dev/ttyS1"));
    // A later mapping of the same port wins.
    QVERIFY(ports.add(QStringLiteral("COM1=/dev/pts/7")));
    QCOMPARE(ports.device(1), QStringLiteral("/dev/pts/7"));
  }

  void refused_data() {
    QTest::addColumn<QString>("option");
    for (const char* bad :
         {"COM5=/dev/ttyS4", "COM0=sim", "COM1=", "COM1", "/dev/ttyS0", "LPT1=/dev/lp0", "COM12=x"})
      QTest::newRow(bad) << QString::fromLatin1(bad);
  }
  void refused() {
    QFETCH(QString, option);
    PortMap ports;
    QVERIFY(!ports.add(option));
    QCOMPARE(ports.device(1), QStringLiteral("/dev/ttyS0"));
  }
};

QUORRIN_TEST(TestPortMap);
#include "tst_port_map.moc"
