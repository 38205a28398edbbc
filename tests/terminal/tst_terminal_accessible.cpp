#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/emulation/terminal.h"
#include "terminal/find_bar.h"
#include "terminal/terminal_accessible.h"
#include "terminal/terminal_view.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The events a screen reader would get, as Qt hands them to the desktop's bridge.
struct Told {
  QAccessible::Event type;
  int position;
  QString text;
};
std::vector<Told> told;

void record(QAccessibleEvent* event) {
  switch (event->type()) {
    case QAccessible::TextInserted: {
      const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
      told.push_back({event->type(), inserted->changePosition(), inserted->textInserted()});
      break;
    }
    case QAccessible::TextUpdated: {
      const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
      told.push_back({event->type(), updated->changePosition(), updated->textInserted()});
      break;
    }
    case QAccessible::TextCaretMoved:
      told.push_back({event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
      break;
    default:
      break;
  }
}

QStringList insertedTexts() {
  QStringList texts;
  for (const Told& t : told)
    if (t.type == QAccessible::TextInserted) texts << t.text;
  return texts;
}

// A terminal and its view on the virtual clock, with a client listening (or not).
struct Listened {
  VirtualClock clock;
  Terminal terminal;
  TerminalView view{terminal, clock};

  explicit Listened(bool listening, int rows = 5, int columns = 20) : terminal(rows, columns) {
    told.clear();
    AccessibleEvents::takeEvents(listening ? &record : nullptr);
    view.gridChanged();
  }
  ~Listened() { AccessibleEvents::takeEvents(nullptr); }
  void write(const QString& text) {
    terminal.feed(text);
    view.screenChanged();
  }
  QAccessibleTextInterface* text() { return QAccessible::queryAccessibleInterface(&view)->textInterface(); }
};

}  // namespace

class TestTerminalAccessible : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The page's text: rows up to their last non-blank cell joined by '\n', a
  // double-width character one character over two columns, the cursor's row
  // kept up to the cursor; offsets and places map both ways.
  void pageText() {
    Terminal terminal(4, 12);
    terminal.feed(u"ID: AB\r\n漢字x  y\r\n\r\nPass: "_s);
    const Screen& screen = terminal.screen();
    const TerminalPage page(screen, screen.history().size(), screen.rows(), TextPosition{3, 6});
    QCOMPARE(page.text(), u"ID: AB\n漢字x  y\n\nPass: "_s);
    QCOMPARE(page.caret(), static_cast<int>(page.text().size()));
    QCOMPARE(page.offsetOf(TextPosition{1, 4}), 9);  // before x, after two double-width characters
    QCOMPARE(page.positionOf(9), (TextPosition{1, 4}));
    QCOMPARE(page.positionOf(8), (TextPosition{1, 2}));
    QCOMPARE(page.positionOf(6), (TextPosition{0, 6}));  // the end of the first line
    QCOMPARE(page.offsetOf(TextPosition{0, 40}), 6);
    QCOMPARE(page.offsetOf(TextPosition{9, 0}), static_cast<int>(page.text().size()));
  }

  void written_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("news");
    QTest::addColumn<int>("line");

    // The blank after the prompt was no text until something followed it.
    QTest::newRow("more on the same line") << u"> "_s << u"MAIL"_s << u" MAIL"_s << 0;
    QTest::newRow("a line and the next") << u"one"_s << u" two\r\nthree"_s << u" two\nthree"_s << 0;
    QTest::newRow("lines that scrolled off") << u"a\r\nb\r\nc"_s << u"\r\nd\r\ne\r\nf"_s << u"d\ne\nf"_s << 3;
    QTest::newRow("a cleared and redrawn screen")
        << u"old menu\r\n1.mail\r\n> "_s << u"\x1b[2J\x1b[H【電子メール】\r\n E.終了"_s
        << u"【電子メール】\n E.終了"_s << 0;
    QTest::newRow("a cursor move, nothing written") << u"abc"_s << u"\x1b[1;1H"_s << QString() << 0;
    QTest::newRow("a line erased") << u"abc\r\ndef"_s << u"\x1b[2K"_s << QString() << 1;
  }

  // What the host wrote since the last look: from the first line (by its
  // number for good) that changed, wherever it scrolled to, to the screen's
  // last non-blank line.
  void written() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, news);
    QFETCH(int, line);
    Terminal terminal(3, 20);
    terminal.feed(before);
    const ScreenLines then = ScreenLines::of(terminal.screen());
    terminal.feed(after);
    const Written written = writtenSince(then, terminal.screen());
    QCOMPARE(written.text, news);
    if (!news.isEmpty()) QCOMPARE(written.line, line);
  }

  void tellings_data() {
    QTest::addColumn<int>("character");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("told");  // each telling as "line:character:text"
    QTest::addColumn<QString>("left");      // what was typed and is still awaited
    QTest::addColumn<bool>("together");     // a stream's

    QTest::newRow("the echo of typing, a character each")
        << 10 << u"MC"_s << u"MCHK"_s << QStringList{u"0:10:M"_s, u"0:11:C"_s} << u"HK"_s << false;
    QTest::newRow("the echo, Enter, the answer and the prompt, each line alone")
        << 10 << u"MCHK\n未読メールはありません。\n\n番号＞"_s << u"MCHK\r"_s
        << QStringList{u"0:10:M"_s, u"0:11:C"_s,    u"0:12:H"_s,
                       u"0:13:K"_s, u"0:14:\n"_s,   u"1:0:未読メールはありません。\n"_s,
                       u"2:0:\n"_s, u"3:0:番号＞"_s}
        << QString() << false;
    QTest::newRow("the rest of a prompt's line, then the next prompt")
        << 15 << u" SVC\n利用者ＩＤ >"_s << QString() << QStringList{u"0:15: SVC\n"_s, u"1:0:利用者ＩＤ >"_s}
        << QString() << false;
    QTest::newRow("typing not echoed, a password")
        << 0 << u"\nABC01234 さん"_s << u"PASS\r"_s << QStringList{u"0:0:\n"_s, u"1:0:ABC01234 さん"_s}
        << QString() << false;
    QTest::newRow("the host writes something else")
        << 3 << u"xyz"_s << u"ab"_s << QStringList{u"0:3:xyz"_s} << QString() << false;
    QTest::newRow("a stream's lines after the first together")
        << 5 << u"rest\nl1\nl2\nl3\nl4"_s << QString()
        << QStringList{u"0:5:rest\n"_s, u"1:0:l1\nl2\nl3\nl4"_s} << QString() << true;
  }

  // What the host wrote is told as the echo of the user's typing, a
  // character at a time, and then line by line: Orca reads a telling of
  // several lines from the start of its first line to the end of the caret's
  // line, so a prompt told before would be read twice.
  void tellings() {
    QFETCH(int, character);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QStringList, told);
    QFETCH(QString, left);
    QFETCH(bool, together);
    QStringList got;
    for (const Telling& telling :
         tellingsOf(Written{.line = 0, .character = character, .text = text}, typed, together))
      got << u"%1:%2:%3"_s.arg(telling.line).arg(telling.character).arg(telling.text);
    QCOMPARE(got, told);
    QCOMPARE(typed, left);
  }

  // The host's echo of a key is told at once and alone; lines the cursor
  // left are told without the line it is still writing, which follows whole.
  void typingIsToldAsItComes() {
    Listened t(true, 5, 30);
    t.write(u"番号＞"_s);
    t.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    told.clear();
    QTest::keyClicks(&t.view, u"MC"_s);
    t.write(u"M"_s);
    QCOMPARE(insertedTexts(), QStringList{u"M"_s});
    t.write(u"C"_s);
    QCOMPARE(insertedTexts(), (QStringList{u"M"_s, u"C"_s}));
    t.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    told.clear();
    t.write(u"\r\nfirst line\r\nsecond li"_s);
    QCOMPARE(insertedTexts(), QStringList{u"first line\n"_s});
    t.write(u"ne"_s);
    // A reader reads the page as it was last told, not ahead of what it is told.
    QCOMPARE(t.text()->text(0, -1).trimmed(), u"番号＞MC\nfirst line\nsecond li"_s);
    t.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    QCOMPARE(t.text()->text(0, -1).trimmed(), u"番号＞MC\nfirst line\nsecond line"_s);
    QCOMPARE(insertedTexts(), (QStringList{u"first line\n"_s, u"second line"_s}));
  }

  // Text told while the terminal has not the focus goes unheard: when the focus comes back, the count of
  // its lines is given, once.
  void textMissedWhileAwayIsCounted() {
    // The terminal outlives the window, whose view reads it as the window goes.
    VirtualClock clock;
    Terminal terminal(5, 30);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* view = new TerminalView(terminal, clock, &window);
    layout->addWidget(other);
    layout->addWidget(view);
    told.clear();
    AccessibleEvents::takeEvents(&record);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    std::vector<int> missed;
    connect(view->findChild<TerminalTextEvents*>(), &TerminalTextEvents::missedWhileAway, this,
            [&](int lines) { missed.push_back(lines); });
    other->setFocus();
    terminal.feed(u"one\r\ntwo\r\nthree"_s);
    view->screenChanged();
    clock.runFor(TerminalTextEvents::kQuietMs + 1);
    QVERIFY(missed.empty());
    view->setFocus();
    QCOMPARE(missed, std::vector<int>{3});
    other->setFocus();
    view->setFocus();
    QCOMPARE(missed, std::vector<int>{3});
    terminal.feed(u"\r\nheard"_s);
    view->screenChanged();
    clock.runFor(TerminalTextEvents::kQuietMs + 1);
    other->setFocus();
    view->setFocus();
    QCOMPARE(missed, std::vector<int>{3});
    AccessibleEvents::takeEvents(nullptr);
  }

  // The scroll bar is no child of the terminal for a screen reader: review reads the rows alone.
  void reviewHasOnlyTheRows() {
    Listened t(true);
    QAccessibleInterface* terminal = QAccessible::queryAccessibleInterface(&t.view);
    for (int i = 0; i < terminal->childCount(); ++i)
      QVERIFY(!qobject_cast<QScrollBar*>(terminal->child(i)->object()));
    QVERIFY(t.view.findChild<QScrollBar*>());
  }

  // A stream at line speed (5,760 bytes a second, read 8 bytes at a time)
  // is told a completed line or a group of them at a time, and the rest of
  // the last line after a quiet moment; nothing is lost or told twice.
  void outputIsToldPerLine() {
    Listened t(true, 5, 40);
    QString stream;
    for (int i = 0; i < 30; ++i) stream += u"line %1 of the host's listing\r\n"_s.arg(i);
    stream += u"番号またはコマンド＞"_s;
    for (qsizetype at = 0; at < stream.size(); at += 8) {
      t.write(stream.mid(at, 8));
      t.clock.runFor(8 * 1000 / 5760);
    }
    const qsizetype tellings = insertedTexts().size();
    QVERIFY2(tellings > 1 && tellings <= 30, qPrintable(u"%1 events"_s.arg(tellings)));
    t.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    const QString all = insertedTexts().join(QString());
    QCOMPARE(all.count(u"番号またはコマンド＞"_s), 1);
    for (int i = 0; i < 30; ++i)
      QVERIFY2(all.count(u"line %1 of"_s.arg(i)) == 1, qPrintable(u"line %1 in: "_s.arg(i) + all));
    // The caret stands after the prompt, at the end of the page's text.
    QCOMPARE(t.text()->cursorPosition(), t.text()->characterCount());
    QCOMPARE(told.back().type, QAccessible::TextCaretMoved);
    QCOMPARE(told.back().position, t.text()->characterCount());
  }

  // Text on the cursor's line waits for the quiet; typing after it is told as its own news.
  void aPartLineWaitsForQuiet() {
    Listened t(true);
    t.write(u"パスワード >"_s);
    QVERIFY(insertedTexts().isEmpty());
    t.clock.runFor(TerminalTextEvents::kQuietMs - 10);
    QVERIFY(insertedTexts().isEmpty());
    t.clock.runFor(20);
    QCOMPARE(insertedTexts(), QStringList{u"パスワード >"_s});
    t.write(u" ok"_s);
    t.clock.runFor(TerminalTextEvents::kQuietMs + 1);
    QCOMPARE(insertedTexts(), (QStringList{u"パスワード >"_s, u" ok"_s}));
    QCOMPARE(told.back().type, QAccessible::TextCaretMoved);
  }

  // With no client listening nothing is looked at or told, and a client that
  // comes later hears what comes after it, from the first line on.
  void silentWithoutListener() {
    Listened t(false);
    t.write(u"before anyone listened\r\n"_s);
    t.clock.runFor(1000);
    QVERIFY(told.empty());
    AccessibleEvents::takeEvents(&record);
    t.write(u"first\r\n"_s);
    t.write(u"second\r\n"_s);
    t.clock.runFor(1000);
    QCOMPARE(insertedTexts(), (QStringList{u"first"_s, u"second"_s}));
  }

  // Paging into the scrollback shows other lines: the screen reader gets the
  // page anew, and the caret goes to the find's hit there.
  void scrollbackAndFindAreRead() {
    Listened t(true, 3, 20);
    t.write(u"alpha\r\nbravo\r\ncharlie\r\ndelta\r\necho\r\nfoxtrot"_s);
    t.clock.runFor(1000);
    told.clear();
    QTest::keyClick(&t.view, Qt::Key_PageUp, Qt::ShiftModifier);
    QVERIFY(!told.empty());
    QCOMPARE(told.back().type, QAccessible::TextUpdated);
    QCOMPARE(told.back().text, t.text()->text(0, -1));
    QVERIFY2(told.back().text.startsWith(u"bravo"_s), qPrintable(told.back().text));
    QTest::keyClick(&t.view, Qt::Key_PageDown, Qt::ShiftModifier);
    Q_EMIT t.view.findBar()->findRequested(u"alpha"_s, true);
    QVERIFY(t.view.scrollOffset() > 0);
    QCOMPARE(t.text()->text(0, -1).left(5), u"alpha"_s);
    int start = -1;
    int end = -1;
    t.text()->selection(0, &start, &end);
    QCOMPARE(t.text()->text(start, end), u"alpha"_s);
    QCOMPARE(t.text()->cursorPosition(), start);
  }

  // Lines, words and characters by offset, as Orca asks for them, and a
  // selection made by the screen reader is the view's.
  void boundariesAndSelection() {
    Listened t(true, 3, 30);
    t.write(u"GO FGALTR フォーラム\r\n番号またはコマンド＞"_s);
    QAccessibleTextInterface* text = t.text();
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(4, QAccessible::LineBoundary, &start, &end).trimmed(),
             u"GO FGALTR フォーラム"_s);
    QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), u"FGALTR"_s);
    QCOMPARE(text->textAtOffset(16, QAccessible::CharBoundary, &start, &end), u"番"_s);
    text->setSelection(0, 3, 9);
    QCOMPARE(t.view.selectedText(), u"FGALTR"_s);
    QCOMPARE(text->selectionCount(), 1);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(&t.view)->role(), QAccessible::Terminal);
  }

  // Tab belongs to the host; Ctrl+Tab and Ctrl+Shift+Tab leave the terminal.
  void ctrlTabLeavesTheTerminal() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    VirtualClock clock;
    Terminal terminal(3, 20);
    auto* view = new TerminalView(terminal, clock, &window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QByteArray sent;
    connect(view, &TerminalView::typed, this, [&](const QByteArray& bytes) { sent += bytes; });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(sent, QByteArray("\t"));
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(after->hasFocus());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(before->hasFocus());
    QCOMPARE(sent, QByteArray("\t"));
  }
};

QUORRIN_TEST(TestTerminalAccessible);
#include "tst_terminal_accessible.moc"
