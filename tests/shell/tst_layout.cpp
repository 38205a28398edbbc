#include "common/test_registry.h"
#include "shell/layout.h"

#include <QTest>

class TestLayout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void grid_data() {
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<double>("font");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Inner sizes with a 40 px toolbar and a 24 px status bar.
    QTest::newRow("1024x768 12pt") << 1024 << 768 << 12.0 << 42 << 112;
    QTest::newRow("1280x1024 12pt") << 1280 << 1024 << 12.0 << 58 << 142;
    QTest::newRow("640x480 12pt") << 640 << 480 << 12.0 << 24 << 67;
    QTest::newRow("1024x768 9pt") << 1024 << 768 << 9.0 << 57 << 149;
  }
  void grid() {
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(double, font);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const layout::Grid g =
        layout::fitGrid(layout::toTwips(widthPx), layout::toTwips(heightPx), layout::toTwips(40), layout::toTwips(24), font);
    QCOMPARE(g.rows, rows);
    QCOMPARE(g.columns, columns);
  }

  void sidePanel() {
    // W 15360, H 11520, T 600, S 360, terminal 12000 twips wide.
    const layout::SidePanelGeometry g = layout::sidePanelGeometry(15360, 11520, 600, 360, 12000);
    QCOMPARE(g.panel, QRect(12050, 660, 3260, 10460));
    QCOMPARE(g.keyPane.size(), QSize(1136, 1760));
    QCOMPARE(g.list, QRect(100, 100, 3060, 10460 - 1760 - 600));
    QCOMPARE(g.cunter, QRect(100, 100 + 8100 + 100, 3060, 200));
    QCOMPARE(g.keyPane.topLeft(), QPoint((3260 - 1136) / 2, 8300 + 200 + 100));
    // The pad's keys touch each other and keep 100 to its edges.
    QCOMPARE(g.keys[7], QRect(100, 100, 312, 312));
    QCOMPARE(g.keys[9], QRect(724, 100, 312, 312));
    QCOMPARE(g.keys[1], QRect(100, 724, 312, 312));
    QCOMPARE(g.keys[10], QRect(100, 1036, 312, 312));
    QCOMPARE(g.keys[12], QRect(724, 1036, 312, 312));
    QCOMPARE(g.keys[13], QRect(100, 1348, 936, 312));
    QCOMPARE(g.keys[13].bottom() + 1 + 100, g.keyPane.height());
  }

  void twips() {
    QCOMPARE(layout::toPixels(312), 21);
    QCOMPARE(layout::toPixels(15360), 1024);
    QCOMPARE(layout::toPixels(-30), -2);
    QCOMPARE(layout::toTwips(1024), 15360);
  }
};

QUORRIN_TEST(TestLayout);
#include "tst_layout.moc"
