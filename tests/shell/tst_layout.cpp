#include "common/test_registry.h"
#include "shell/layout.h"

#include <QTest>

class TestLayout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void grid_data() {
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("heightPx");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Inner sizes with a 40 px toolbar, a 24 px status bar, a 110 px side
    // panel and a screen that adds 20 x 4 px around its grid.
    QTest::newRow("1024x768 gothic") << 1024 << 768 << QSize(8, 17) << 39 << 110;
    QTest::newRow("1366x768 mincho") << 1366 << 768 << QSize(8, 18) << 37 << 153;
    QTest::newRow("640x480 gothic") << 640 << 480 << QSize(8, 17) << 22 << 62;
    // Cells so small that two rows short of the height would not leave room for the frame.
    QTest::newRow("tiny cell") << 1024 << 768 << QSize(2, 3) << 232 << 443;
  }
  void grid() {
    QFETCH(int, widthPx);
    QFETCH(int, heightPx);
    QFETCH(QSize, cell);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const QSize frame(20, 4);
    const int panel = 110;
    const layout::Grid g =
        layout::fitGrid(layout::toTwips(widthPx), layout::toTwips(heightPx), layout::toTwips(40),
                        layout::toTwips(24), {cell, frame}, layout::toTwips(panel));
    QCOMPARE(g.rows, rows);
    QCOMPARE(g.columns, columns);
    // The grid and its frame fit below the toolbar's gap and left of the side panel.
    QVERIFY(layout::toPixels(layout::kTerminalTopGap) + g.rows * cell.height() + frame.height() <=
            heightPx - 64);
    QVERIFY(g.columns * cell.width() + frame.width() + panel + layout::toPixels(layout::kSidePanelGap) <=
            widthPx);
  }

  // A host's grid is the largest the room holds: one more row or column would not fit.
  void hostGridFillsTheRoom_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("cell");
    QTest::newRow("1024x768") << QSize(1024, 768) << QSize(8, 17);
    QTest::newRow("800x600 mincho") << QSize(800, 600) << QSize(8, 18);
    QTest::newRow("odd sizes") << QSize(1001, 611) << QSize(7, 15);
    QTest::newRow("too small for a cell") << QSize(120, 70) << QSize(8, 17);
  }
  void hostGridFillsTheRoom() {
    QFETCH(QSize, window);
    QFETCH(QSize, cell);
    const QSize frame(20, 4);
    const int panel = 110;
    const int toolbar = 40;
    const int status = 24;
    const layout::Grid g = layout::hostGrid(layout::toTwips(window.width()), layout::toTwips(window.height()),
                                            layout::toTwips(toolbar), layout::toTwips(status), {cell, frame},
                                            layout::toTwips(panel));
    const int height = window.height() - toolbar - status - layout::toPixels(layout::kTerminalTopGap);
    const int width = window.width() - panel - layout::toPixels(layout::kSidePanelGap);
    const auto fits = [&](int rows, int columns) {
      return rows * cell.height() + frame.height() <= height &&
             columns * cell.width() + frame.width() <= width;
    };
    QVERIFY(g.rows >= 1 && g.columns >= 1);
    if (fits(1, 1)) QVERIFY(fits(g.rows, g.columns));
    QVERIFY(!fits(g.rows + 1, g.columns));
    QVERIFY(!fits(g.rows, g.columns + 1));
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
