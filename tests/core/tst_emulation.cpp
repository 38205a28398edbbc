#include "common/screen_transcript.h"
#include "common/test_registry.h"
#include "core/emulation/cell_width.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString lineAt(const Screen& screen, int index) { return lineText(screen.line(index)).text; }

// A host's xterm-class terminal on a UTF-8 call.
struct HostTerminal : Terminal {
  HostTerminal(int rows, int columns) : Terminal(rows, columns) {
    setProfile({TerminalKind::Xterm, true});
    setCallText({TextEncoding::Utf8, false});
  }
};

QString pen(const Cell& cell) { return transcript::describePen(cell); }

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
  void hostRendition_data();
  void hostRendition();
  void reportsAnswerTheHost_data();
  void reportsAnswerTheHost();
  void hostModesReachTheInputModes();
  void alternateScreenKeepsTheNormalOne();
  void columnModeOnlyWhenAllowed();
  void leftAndRightMargins_data();
  void leftAndRightMargins();
  void hostileInputStaysBounded();
  void leavingTheHostTerminalRestoresTheService();
  void callEndResetsThePen();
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

// SGR on a host's terminal, pen by pen as a transcript names it.
void TestEmulation::hostRendition_data() {
  QTest::addColumn<QString>("sequence");
  QTest::addColumn<QString>("expected");
  QTest::newRow("the eight colours brighten with bold") << u"\x1b[31;42m"_s << u"fg=i1+ bg=i2"_s;
  QTest::newRow("bright forms") << u"\x1b[91;103m"_s << u"fg=i9 bg=i11"_s;
  QTest::newRow("256 colours") << u"\x1b[38;5;196;48;5;21m"_s << u"fg=i196 bg=i21"_s;
  QTest::newRow("256 colours, colon form") << u"\x1b[38:5:196m"_s << u"fg=i196"_s;
  QTest::newRow("true colour") << u"\x1b[38;2;1;2;3;48;2;250;128;0m"_s << u"fg=#010203 bg=#fa8000"_s;
  QTest::newRow("true colour, colons") << u"\x1b[38:2:1:2:3m"_s << u"fg=#010203"_s;
  QTest::newRow("true colour, colons with a colour space") << u"\x1b[48:2::10:20:30m"_s << u"bg=#0a141e"_s;
  QTest::newRow("an index out of range changes nothing") << u"\x1b[31m\x1b[38;5;300m"_s << u"fg=i1+"_s;
  QTest::newRow("a channel out of range changes nothing") << u"\x1b[38;2;1;256;3;1m"_s << u"bold"_s;
  QTest::newRow("what follows a colour counts") << u"\x1b[38;5;1;4;7m"_s << u"fg=i1 underline reverse"_s;
  QTest::newRow("attributes") << u"\x1b[1;2;3;5;7;8;9m"_s
                              << u"bold dim italic blink reverse concealed strike"_s;
  QTest::newRow("underline styles") << u"\x1b[4:3m"_s << u"curly-underline"_s;
  QTest::newRow("a style replaces the one before") << u"\x1b[4;21m"_s << u"double-underline"_s;
  QTest::newRow("no underline of any style") << u"\x1b[4:5m\x1b[24m"_s << u"plain"_s;
  QTest::newRow("22 ends bold and faint") << u"\x1b[1;2;3m\x1b[22m"_s << u"italic"_s;
  QTest::newRow("sub-parameters nothing takes are ignored") << u"\x1b[1:2;3m"_s << u"italic"_s;
  QTest::newRow("default colours") << u"\x1b[35;45m\x1b[39;49m"_s << u"plain"_s;
}

void TestEmulation::hostRendition() {
  QFETCH(QString, sequence);
  QFETCH(QString, expected);
  HostTerminal terminal(2, 10);
  terminal.feed(sequence + QStringLiteral("x"));
  QCOMPARE(pen(terminal.screen().row(0)[0]), expected);
  QVERIFY(terminal.screen().row(0)[0].attributes & kHostTerminal);

  // The service's terminal knows none of it: a sequence with colons does nothing at all.
  Terminal service(2, 10);
  service.feed(QStringLiteral("\x1b[4m\x1b[38:5:1;7mx"));
  QCOMPARE(pen(service.screen().row(0)[0]), QStringLiteral("underline"));
}

void TestEmulation::reportsAnswerTheHost_data() {
  QTest::addColumn<QString>("sent");
  QTest::addColumn<QByteArray>("answer");
  QTest::newRow("primary attributes") << u"\x1b[c\x1b[0c"_s << QByteArray("\x1b[?1;2c\x1b[?1;2c");
  QTest::newRow("secondary attributes") << u"\x1b[>c"_s << QByteArray("\x1b[>0;10;0c");
  QTest::newRow("status") << u"\x1b[5n"_s << QByteArray("\x1b[0n");
  QTest::newRow("cursor position") << u"\x1b[3;7H\x1b[6n"_s << QByteArray("\x1b[3;7R");
  QTest::newRow("cursor position in origin mode")
      << u"\x1b[4;9r\x1b[?6h\x1b[2;5H\x1b[6n\x1b[?6n"_s << QByteArray("\x1b[2;5R\x1b[?2;5R");
  QTest::newRow("a pending wrap stays in the last column")
      << u"\x1b[1;20Hx\x1b[6n"_s << QByteArray("\x1b[1;20R");
  QTest::newRow("modes set, reset and unknown")
      << u"\x1b[?1h\x1b[?2004h\x1b[?1$p\x1b[?7$p\x1b[?2004$p\x1b[?1049$p\x1b[?9999$p"_s
      << QByteArray("\x1b[?1;1$y\x1b[?7;1$y\x1b[?2004;1$y\x1b[?1049;2$y\x1b[?9999;0$y");
  QTest::newRow("ANSI modes") << u"\x1b[4h\x1b[4$p\x1b[20$p\x1b[3$p"_s
                              << QByteArray("\x1b[4;1$y\x1b[20;2$y\x1b[3;0$y");
  QTest::newRow("terminal parameters")
      << u"\x1b[x\x1b[1x\x1b[2x"_s << QByteArray("\x1b[2;1;1;128;128;1;0x\x1b[3;1;1;128;128;1;0x");
  QTest::newRow("no title, colour or window report")
      << u"\x1b]2;rm -rf ~\x07\x1b[21t\x1b[18t\x1b]4;1;?\x07"_s << QByteArray();
  QTest::newRow("nothing for ENQ") << u"\x05"_s << QByteArray();
}

void TestEmulation::reportsAnswerTheHost() {
  QFETCH(QString, sent);
  QFETCH(QByteArray, answer);
  HostTerminal terminal(10, 20);
  terminal.feed(sent);
  QCOMPARE(terminal.takeReplies(), answer);
  QVERIFY(terminal.takeReplies().isEmpty());

  Terminal service(10, 20);
  service.feed(sent);
  QVERIFY(service.takeReplies().isEmpty());
}

void TestEmulation::hostModesReachTheInputModes() {
  using Mouse = InputModes::Mouse;
  using Encoding = InputModes::MouseEncoding;
  HostTerminal terminal(4, 10);
  const InputModes& modes = terminal.state().inputModes();
  terminal.feed(QStringLiteral("\x1b[?1;1002;1006;2004;1004h\x1b="));
  QVERIFY(modes.applicationCursorKeys && modes.applicationKeypad && modes.bracketedPaste &&
          modes.focusEvents);
  QCOMPARE(modes.mouse, Mouse::ButtonMotion);
  QCOMPARE(modes.mouseEncoding, Encoding::Sgr);
  // The last tracking asked for counts; resetting any ends tracking; an encoding ends only itself.
  terminal.feed(QStringLiteral("\x1b[?1000h\x1b[?1015l"));
  QCOMPARE(modes.mouse, Mouse::PressRelease);
  QCOMPARE(modes.mouseEncoding, Encoding::Sgr);
  terminal.feed(QStringLiteral("\x1b[?9l\x1b[?1006l\x1b>\x1b[?1l\x1b[20h"));
  QCOMPARE(modes.mouse, Mouse::Off);
  QCOMPARE(modes.mouseEncoding, Encoding::Default);
  QVERIFY(!modes.applicationKeypad && !modes.applicationCursorKeys && modes.lineFeedNewLine);
  // With LNM a line feed also returns the cursor.
  terminal.feed(QStringLiteral("ab\ncd"));
  QCOMPARE(rowText(terminal.screen(), 1), QStringLiteral("cd"));
  terminal.feed(QStringLiteral("\x1b[?66h"));
  QVERIFY(modes.applicationKeypad);

  // The service's terminal takes its cursor keys and nothing else.
  Terminal service(4, 10);
  service.feed(QStringLiteral("\x1b[?1;1000;2004h\x1b=\x1b[20h"));
  QCOMPARE(service.state().inputModes(), (InputModes{.applicationCursorKeys = true}));
}

void TestEmulation::alternateScreenKeepsTheNormalOne() {
  HostTerminal terminal(4, 10);
  const Screen& screen = terminal.screen();
  terminal.feed(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\nshell$ "));
  QCOMPARE(screen.history().size(), 2);
  // 1049: the cursor saved, the alternate screen empty; it keeps no scrollback and hides the normal one's.
  terminal.feed(QStringLiteral("\x1b[?1049h\x1b[1;1Hvi\r\n\r\n\r\n\r\n\r\nlast"));
  QVERIFY(screen.alternate());
  QCOMPARE(screen.history().size(), 0);
  QCOMPARE(screen.lineCount(), 4);
  QCOMPARE(rowText(screen, 3), QStringLiteral("last"));
  QCOMPARE(screen.firstLineNumber(), 2);
  terminal.feed(QStringLiteral("\x1b[?1049l"));
  QVERIFY(!screen.alternate());
  QCOMPARE(screen.history().size(), 2);
  QCOMPARE(rowText(screen, 3), QStringLiteral("shell$"));
  QCOMPARE(terminal.state().cursorColumn(), 7);
  QCOMPARE(screen.firstLineNumber(), 0);

  // 47 keeps what the alternate screen held; 1047 empties it as it leaves.
  terminal.feed(QStringLiteral("\x1b[?47h"));
  QCOMPARE(rowText(screen, 3), QStringLiteral("last"));
  terminal.feed(QStringLiteral("\x1b[?1047l\x1b[?47h"));
  QCOMPARE(rowText(screen, 3), QString());
  terminal.feed(QStringLiteral("\x1b[?47l"));
  QCOMPARE(rowText(screen, 0), QStringLiteral("3"));

  // A new size while the alternate screen shows: the normal one's saved cursor follows its text.
  terminal.feed(QStringLiteral("\x1b[?1049h"));
  terminal.resize(2, 10);
  terminal.feed(QStringLiteral("\x1b[?1049l"));
  QCOMPARE(rowText(screen, 1), QStringLiteral("shell$"));
  QCOMPARE(terminal.state().cursorRow(), 1);
}

void TestEmulation::columnModeOnlyWhenAllowed() {
  HostTerminal terminal(5, 100);
  terminal.feed(QStringLiteral("text\x1b[?3h"));
  QCOMPARE(terminal.screen().columns(), 100);
  QCOMPARE(rowText(terminal.screen(), 0), QStringLiteral("text"));
  terminal.feed(QStringLiteral("\x1b[?40h\x1b[2;3r\x1b[3;4H\x1b[?3h"));
  QCOMPARE(terminal.screen().columns(), 132);
  QCOMPARE(rowText(terminal.screen(), 0), QString());
  QCOMPARE(terminal.state().cursorRow(), 0);
  terminal.feed(QStringLiteral("\x1b[?3$p\x1b[?3l"));
  QCOMPARE(terminal.takeReplies(), QByteArray("\x1b[?3;1$y"));
  QCOMPARE(terminal.screen().columns(), 80);
  // A full reset takes 132 columns back to 80.
  terminal.feed(
      QStringLiteral("\x1b[?3h\x1b"
                     "c"));
  QCOMPARE(terminal.screen().columns(), 80);
}

// Rows 2-4 and columns 3-6 (from 1) as margins, then the operation; the screen after it.
void TestEmulation::leftAndRightMargins_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QStringList>("rows");
  const QString fill = QStringLiteral("abcdefgh\r\nijklmnop\r\nqrstuvwx\r\nyzABCDEF\r\nGHIJKLMN");
  QTest::newRow("text wraps at the right margin")
      << fill + u"\x1b[?69h\x1b[2;4r\x1b[3;6s\x1b[2;5H1234"_s
      << QStringList{u"abcdefgh"_s, u"ijkl12op"_s, u"qr34uvwx"_s, u"yzABCDEF"_s, u"GHIJKLMN"_s};
  QTest::newRow("a line feed at the bottom scrolls the margins alone")
      << fill + u"\x1b[?69h\x1b[2;4r\x1b[3;6s\x1b[4;4H\n"_s
      << QStringList{u"abcdefgh"_s, u"ijstuvop"_s, u"qrABCDwx"_s, u"yz    EF"_s, u"GHIJKLMN"_s};
  QTest::newRow("insert and delete lines within them")
      << fill + u"\x1b[?69h\x1b[2;4r\x1b[3;6s\x1b[3;3H\x1b[L\x1b[2;4H\x1b[M"_s
      << QStringList{u"abcdefgh"_s, u"ij    op"_s, u"qrstuvwx"_s, u"yz    EF"_s, u"GHIJKLMN"_s};
  QTest::newRow("insert and delete characters within them")
      << fill + u"\x1b[?69h\x1b[3;6s\x1b[1;4H\x1b[2@\x1b[2;3H\x1b[P"_s
      << QStringList{u"abc  dgh"_s, u"ijlmn op"_s, u"qrstuvwx"_s, u"yzABCDEF"_s, u"GHIJKLMN"_s};
  QTest::newRow("CSI s saves the cursor while the margins are off")
      << fill + u"\x1b[1;2H\x1b[3;6s\x1b[5;5H\x1b[u*"_s
      << QStringList{u"a*cdefgh"_s, u"ijklmnop"_s, u"qrstuvwx"_s, u"yzABCDEF"_s, u"GHIJKLMN"_s};
  QTest::newRow("scroll left and right within them")
      << fill + u"\x1b[?69h\x1b[2;3r\x1b[3;6s\x1b[ @\x1b[2 A"_s
      << QStringList{u"abcdefgh"_s, u"ij  lmop"_s, u"qr  tuwx"_s, u"yzABCDEF"_s, u"GHIJKLMN"_s};
  QTest::newRow("origin mode counts from the margins' corner")
      << fill + u"\x1b[?69h\x1b[2;4r\x1b[3;6s\x1b[?6h\x1b[1;1H*\x1b[9;9H#"_s
      << QStringList{u"abcdefgh"_s, u"ij*lmnop"_s, u"qrstuvwx"_s, u"yzABC#EF"_s, u"GHIJKLMN"_s};
}

void TestEmulation::leftAndRightMargins() {
  QFETCH(QString, operation);
  QFETCH(QStringList, rows);
  HostTerminal terminal(5, 8);
  terminal.feed(operation);
  QStringList shown;
  for (int row = 0; row < 5; ++row) shown << rowText(terminal.screen(), row);
  QCOMPARE(shown, rows);
}

// Hostile streams cost bounded work and memory: a repeat's count is the
// screen's cells at most, a string too long is dropped whole, answers stop at
// a bound until taken, and marks that do not compose are dropped.
void TestEmulation::hostileInputStaysBounded() {
  HostTerminal terminal(4, 10);
  terminal.feed(QStringLiteral("x\x1b[9999b"));
  QCOMPARE(rowText(terminal.screen(), 2), QStringLiteral("xxxxxxxxxx"));
  QCOMPARE(rowText(terminal.screen(), 3), QStringLiteral("x"));
  QCOMPARE(terminal.screen().history().size(), 1);

  QString title = QStringLiteral("\x1b]2;");
  title += QString(VtParser::kMaxOscLength + 1, u'A');
  terminal.feed(title + QStringLiteral("\x07\x1b]2;after\x07"));
  QCOMPARE(terminal.takeTitle(), std::optional<QString>(QStringLiteral("after")));

  QString requests;
  for (int i = 0; i < 10000; ++i) requests += QStringLiteral("\x1b[6n");
  terminal.feed(requests);
  QVERIFY(terminal.takeReplies().size() <= TerminalState::kMostReplies);
  terminal.feed(QStringLiteral("\x1b[5n"));
  QCOMPARE(terminal.takeReplies(), QByteArray("\x1b[0n"));

  terminal.feed(QStringLiteral("\x1b[2J\x1b[Ha") + QString(100000, QChar(0x0301)) + QStringLiteral("b"));
  QCOMPARE(rowText(terminal.screen(), 0), QStringLiteral("áb"));

  // Parameters beyond the largest are the largest; more of them than a sequence has ignore it whole.
  terminal.feed(QStringLiteral("\x1b[99999999999;99999999999H\x1b[6n"));
  QCOMPARE(terminal.takeReplies(), QByteArray("\x1b[4;10R"));
  terminal.feed(QStringLiteral("\x1b[1;1H\x1b[") + QStringLiteral("1;").repeated(40) +
                QStringLiteral("2H\x1b[6n"));
  QCOMPARE(terminal.takeReplies(), QByteArray("\x1b[1;1R"));
}

void TestEmulation::leavingTheHostTerminalRestoresTheService() {
  HostTerminal terminal(4, 10);
  terminal.feed(
      QStringLiteral("$ \x1b[?1049h\x1b[?1;1000;2004h\x1b[?25l\x1b[?5h\x1b(0\x1b[2;3r\x1b[?7l"
                     "\x1b]2;host\x07\x1b]4;1;rgb:12/34/56\x07\x1b[31mq\x1b[6n"));
  QCOMPARE(terminal.takeTitle(), std::optional<QString>(QStringLiteral("host")));
  QVERIFY(terminal.state().hostPaletteEntry(1).has_value());
  terminal.setProfile(TerminalProfile());
  const TerminalState& state = terminal.state();
  QVERIFY(!terminal.screen().alternate());
  QCOMPARE(rowText(terminal.screen(), 0), QStringLiteral("$"));
  QCOMPARE(state.cursorColumn(), 2);
  QCOMPARE(state.inputModes(), InputModes());
  QVERIFY(state.cursorVisible() && !state.reverseScreen() && !state.hostPaletteEntry(1));
  QCOMPARE(terminal.takeTitle(), std::optional<QString>(QString()));
  QVERIFY(terminal.takeReplies().isEmpty());
  // The modem's words: no line drawing, the whole screen, wrapping, the default pen.
  terminal.feed(QStringLiteral("\r\nqq\r\nATDT 0123456789\r\n"));
  QCOMPARE(rowText(terminal.screen(), 0), QStringLiteral("qq"));
  QCOMPARE(rowText(terminal.screen(), 1), QStringLiteral("ATDT 01234"));
  QCOMPARE(rowText(terminal.screen(), 2), QStringLiteral("56789"));
  QCOMPARE(terminal.screen().history().size(), 1);
  QCOMPARE(terminal.screen().row(1)[0], (Cell{U'A'}));
}

void TestEmulation::callEndResetsThePen() {
  Terminal terminal(3, 20);
  terminal.feed(QStringLiteral("\x1b[1;31mgoodbye\r\n"));
  terminal.callEnded();
  terminal.feed(QStringLiteral("NO CARRIER"));
  QCOMPARE(pen(terminal.screen().row(1)[0]), QStringLiteral("plain"));
  QCOMPARE(pen(terminal.screen().row(0)[0]), QStringLiteral("fg=p4 bold"));
}

QUORRIN_TEST(TestEmulation);
#include "tst_emulation.moc"
