#include "common/test_registry.h"
#include "core/emulation/cell_width.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"

#include <QTest>

namespace {

QString lineAt(const Screen& screen, int index) { return lineText(screen.line(index)).text; }

}  // namespace

class TestEmulation : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void widthIsTheLengthInCp932_data();
  void widthIsTheLengthInCp932();
  void sgrColoursCells_data();
  void sgrColoursCells();
  void scrollbackKeepsTenThousandLines();
  void scrollRegionLinesStayOutOfScrollback();
  void resizeKeepsTheCursorsText();
  void clearScreenEmptiesOnlyTheScreen();
};

void TestEmulation::widthIsTheLengthInCp932_data() {
  QTest::addColumn<QString>("characters");
  QTest::addColumn<int>("width");
  QTest::newRow("ASCII") << QStringLiteral("A~\\ ") << 1;
  QTest::newRow("half-width katakana") << QStringLiteral("ｱﾝﾟ｡") << 1;
  QTest::newRow("replacement of a bad byte") << QStringLiteral("\uFFFD") << 1;
  QTest::newRow("kana and kanji") << QStringLiteral("あア日本") << 2;
  QTest::newRow("box drawing") << QStringLiteral("─│┌┐└┘├┼━") << 2;
  QTest::newRow("symbols Unicode calls narrow or ambiguous") << QStringLiteral("①㈱αΩ※○■◆→×÷§") << 2;
  QTest::newRow("full-width letters") << QStringLiteral("ＡＢ１") << 2;
}

void TestEmulation::widthIsTheLengthInCp932() {
  QFETCH(QString, characters);
  QFETCH(int, width);
  for (const char32_t ch : characters.toUcs4()) QCOMPARE(cellWidth(ch), width);
}

void TestEmulation::sgrColoursCells_data() {
  QTest::addColumn<QString>("sequence");
  QTest::addColumn<int>("fg");
  QTest::addColumn<int>("bg");
  QTest::addColumn<int>("attributes");
  const int none = kDefaultColour;
  QTest::newRow("default pen") << QString() << none << none << 0;
  QTest::newRow("red on blue: palette 4 on 1") << QStringLiteral("\x1b[31;44m") << 4 << 1 << 0;
  QTest::newRow("yellow, cyan, white") << QStringLiteral("\x1b[33;46m\x1b[37m") << 7 << 3 << 0;
  QTest::newRow("bright forms") << QStringLiteral("\x1b[93;104m") << 14 << 9 << 0;
  QTest::newRow("bold, underline, reverse")
      << QStringLiteral("\x1b[1;4;7;32m") << 2 << none << int(kBold | kUnderline | kReverse);
  QTest::newRow("reset returns to the default pen")
      << QStringLiteral("\x1b[1;31;42m\x1b[0m") << none << none << 0;
  QTest::newRow("empty SGR resets too") << QStringLiteral("\x1b[35m\x1b[m") << none << none << 0;
  QTest::newRow("default colours, attributes off")
      << QStringLiteral("\x1b[1;4;31;41m\x1b[39;49;22;24m") << none << none << 0;
  QTest::newRow("256-colour form within the 16") << QStringLiteral("\x1b[38;5;12;48;5;2m") << 9 << 2 << 0;
  QTest::newRow("direct colour skipped whole") << QStringLiteral("\x1b[38;2;1;2;3;31m") << 4 << none << 0;
}

void TestEmulation::sgrColoursCells() {
  QFETCH(QString, sequence);
  QFETCH(int, fg);
  QFETCH(int, bg);
  QFETCH(int, attributes);
  Terminal terminal(3, 10);
  terminal.feed(sequence + QStringLiteral("漢x"));
  const Cell* cells = terminal.screen().row(0);
  for (int column = 0; column < 3; ++column) {
    QCOMPARE(int(cells[column].fg), fg);
    QCOMPARE(int(cells[column].bg), bg);
    QCOMPARE(int(cells[column].attributes), attributes);
  }
  QCOMPARE(cells[0].half, CellHalf::Left);
  QCOMPARE(cells[1].half, CellHalf::Right);
  QCOMPARE(cells[2].ch, U'x');
}

void TestEmulation::scrollbackKeepsTenThousandLines() {
  Terminal terminal(25, 80);
  QString text;
  for (int i = 1; i <= 10050; ++i) text += QStringLiteral("line %1 行\r\n").arg(i);
  terminal.feed(text);
  const Screen& screen = terminal.screen();
  // 24 lines stay on the screen above the empty bottom row; 10026 scrolled off, the oldest 26 are gone.
  QCOMPARE(screen.history().size(), 10000);
  QCOMPARE(screen.firstLineNumber(), 26);
  QCOMPARE(lineAt(screen, 0), QStringLiteral("line 27 行"));
  QCOMPARE(lineAt(screen, 9999), QStringLiteral("line 10026 行"));
  QCOMPARE(rowText(screen, 0), QStringLiteral("line 10027 行"));
  QCOMPARE(rowText(screen, 24), QString());
}

void TestEmulation::scrollRegionLinesStayOutOfScrollback() {
  Terminal terminal(4, 10);
  terminal.feed(QStringLiteral("status\x1b[2;4r\x1b[4;1Ha\nb\nc\n"));
  QCOMPARE(terminal.screen().history().size(), 0);
  QCOMPARE(rowText(terminal.screen(), 0), QStringLiteral("status"));
  // A region from the top row keeps what leaves it, as a full screen does.
  terminal.feed(QStringLiteral("\x1b[1;3r\x1b[3;1H\n\n"));
  QCOMPARE(terminal.screen().history().size(), 2);
  QCOMPARE(lineAt(terminal.screen(), 0), QStringLiteral("status"));
}

void TestEmulation::resizeKeepsTheCursorsText() {
  Terminal terminal(5, 10);
  terminal.feed(QStringLiteral("1\r\n2\r\n3\r\n4\r\nabcdefghあ"));
  terminal.resize(3, 9);
  const Screen& screen = terminal.screen();
  // The two top rows went into the scrollback; あ, cut by the new edge, is gone whole.
  QCOMPARE(screen.history().size(), 2);
  QCOMPARE(rowText(screen, 0), QStringLiteral("3"));
  QCOMPARE(rowText(screen, 2), QStringLiteral("abcdefgh"));
  QCOMPARE(terminal.state().cursorRow(), 2);
  QCOMPARE(terminal.state().cursorColumn(), 8);

  // Rows below the cursor go before any text above it; growing adds blank rows.
  terminal.feed(QStringLiteral("\x1b[1;1H"));
  terminal.resize(2, 9);
  QCOMPARE(screen.history().size(), 2);
  QCOMPARE(rowText(screen, 0), QStringLiteral("3"));
  terminal.resize(4, 12);
  QCOMPARE(rowText(screen, 1), QStringLiteral("4"));
  QCOMPARE(rowText(screen, 3), QString());
  terminal.feed(QStringLiteral("\x1b[4;12HZ"));
  QCOMPARE(rowText(screen, 3), QStringLiteral("           Z"));
}

void TestEmulation::clearScreenEmptiesOnlyTheScreen() {
  Terminal terminal(2, 10);
  terminal.feed(QStringLiteral("old\r\n\r\n\x1b[44mtext"));
  terminal.clearScreen();
  QCOMPARE(terminal.state().cursorRow(), 0);
  QCOMPARE(terminal.state().cursorColumn(), 0);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 10; ++column) QCOMPARE(terminal.screen().row(row)[column], Cell{});
  }
  QCOMPARE(lineAt(terminal.screen(), 0), QStringLiteral("old"));
}

QUORRIN_TEST(TestEmulation);
#include "tst_emulation.moc"
