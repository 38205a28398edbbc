/*
 * Checks the table of screen options in both directions: which options match a given background,
 * text colour and font, and what look results when one option is applied. The options fall into
 * three independent groups, one for each part of the look, so a look can match up to one option in
 * each.
 */
#include "common/test_registry.h"
#include "settings/screen_look.h"

#include <QTest>

namespace {

const ScreenOption& option(const QString& name) {
  for (const ScreenOption& o : screenOptions())
    if (QString::fromUtf8(o.name) == name) return o;
  // qFatal ends the program, so a mistyped name stops the run here and no value has to be
  // returned.
  qFatal("no option %s", qPrintable(name));
}

}  // namespace

class TestScreenLook : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void optionsMatchingALook_data() {
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("fore");
    QTest::addColumn<QString>("font");
    // The names stand in the order of screenOptions(), because the test compares whole lists and
    // not sets.
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("blue, white, gothic")
        << 1 << 15 << QStringLiteral("ＭＳ ゴシック")
        << QStringList{QStringLiteral("Option1"), QStringLiteral("Option5"), QStringLiteral("Option8")};
    QTest::newRow("green, black, mincho")
        << 2 << 0 << QStringLiteral("ＭＳ 明朝")
        << QStringList{QStringLiteral("Option2"), QStringLiteral("Option6"), QStringLiteral("Option9")};
    // Terminal is the font of no option, so only the two colours are marked.
    QTest::newRow("white, yellow") << 15 << 14 << QStringLiteral("Terminal")
                                   << QStringList{QStringLiteral("Option3"), QStringLiteral("Option10")};
    // Colour 0 is both a background and a text colour, so it marks one option in each group; the
    // empty font marks none.
    QTest::newRow("black on black") << 0 << 0 << QString()
                                    << QStringList{QStringLiteral("Option4"), QStringLiteral("Option6")};
    // The space in this font name is a full-width one, unlike in the first row, so the name must
    // not match ＭＳ ゴシック.
    QTest::newRow("outside the table") << 4 << 7 << QStringLiteral("ＭＳ　ゴシック") << QStringList{};
  }
  void optionsMatchingALook() {
    QFETCH(int, back);
    QFETCH(int, fore);
    QFETCH(QString, font);
    QFETCH(QStringList, marked);
    QStringList matching;
    for (const ScreenOption& o : screenOptions())
      if (o.matches(ScreenLook{back, fore, font})) matching << QString::fromUtf8(o.name);
    QCOMPARE(matching, marked);
  }

  void optionChangesOnlyItsFrame_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("fore");
    QTest::addColumn<QString>("font");
    const QString terminal = QStringLiteral("Terminal");
    QTest::newRow("Option1") << QStringLiteral("Option1") << 1 << 7 << terminal;
    QTest::newRow("Option2") << QStringLiteral("Option2") << 2 << 7 << terminal;
    QTest::newRow("Option3") << QStringLiteral("Option3") << 15 << 7 << terminal;
    QTest::newRow("Option4") << QStringLiteral("Option4") << 0 << 7 << terminal;
    QTest::newRow("Option5") << QStringLiteral("Option5") << 4 << 15 << terminal;
    QTest::newRow("Option6") << QStringLiteral("Option6") << 4 << 0 << terminal;
    QTest::newRow("Option10") << QStringLiteral("Option10") << 4 << 14 << terminal;
    QTest::newRow("Option8") << QStringLiteral("Option8") << 4 << 7 << QStringLiteral("ＭＳ ゴシック");
    QTest::newRow("Option9") << QStringLiteral("Option9") << 4 << 7 << QStringLiteral("ＭＳ 明朝");
  }
  void optionChangesOnlyItsFrame() {
    QFETCH(QString, name);
    QFETCH(int, back);
    QFETCH(int, fore);
    QFETCH(QString, font);
    // The starting look 4, 7, Terminal matches no option, so whatever differs afterwards comes
    // from the option applied. Option5 gives 4, 15, Terminal: the text colour changes, and the
    // other two parts stay.
    const ScreenLook look = option(name).appliedTo(ScreenLook{4, 7, QStringLiteral("Terminal")});
    QCOMPARE(look, (ScreenLook{back, fore, font}));
    // An option has to recognise the look it has just produced, or it would not appear marked
    // after being chosen.
    QVERIFY(option(name).matches(look));
  }
};

QUORRIN_TEST(TestScreenLook);
#include "tst_screen_look.moc"
