#include "common/test_registry.h"
#include "common/view_points.h"
#include "common/virtual_clock.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "platform/fonts.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/find_bar.h"
#include "terminal/palette.h"
#include "terminal/terminal_view.h"

#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The component on the simulated line with its screen shown, and what it sent.
struct Shown {
  VirtualClock clock;
  SimLine* sim = nullptr;
  Comm comm{[this](int) {
              auto line = std::make_unique<SimLine>(clock);
              sim = line.get();
              return line;
            },
            clock};
  TerminalView* view = qobject_cast<TerminalView*>(comm.view());
  QByteArray sent;

  explicit Shown(int rows = 6, int columns = 30) {
    comm.setFontName(QStringLiteral("ＭＳ ゴシック"));
    comm.setFontSize(12);
    comm.setRows(rows);
    comm.setColumns(columns);
    comm.setFitToGrid(true);
    if (comm.OpenPort()) qFatal("the simulated line does not open");
    QObject::connect(sim, &SimLine::written, [this](const QByteArray& bytes) { sent += bytes; });
    view->show();
    view->activateWindow();
    view->setFocus();
  }

  QPoint boundary(int row, int column) const { return cellBoundary(*view, row, column); }
  QPoint centre(int row, int column) const { return cellCentre(*view, row, column); }

  void drag(QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  }

  void commit(QWidget* target, const QString& text, const QString& preedit = {}) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
  }

  int visibleTop() const {
    const Screen& screen = comm.terminal().screen();
    return screen.lineCount() - screen.rows() - view->scrollOffset();
  }
};

// The screen drawn the plain way, each cell on its own with the painter's text
// drawing, in text colour 15 on 0, the cursor as a focused view shows it.
QImage plainDrawing(const Shown& t) {
  const Screen& screen = t.comm.terminal().screen();
  const TerminalState& state = t.comm.terminal().state();
  const QSize cell = t.view->cellSize();
  const int ascent = QFontMetrics(t.view->font()).ascent();
  QImage image(t.view->size(), QImage::Format_RGB32);
  auto colour = [](int index, int fallback, bool bright) {
    const int palette = index == kDefaultColour ? fallback : index;
    return Comm::paletteColour(bright && palette < 8 ? palette + 8 : palette);
  };
  QPainter painter(&image);
  painter.setFont(t.view->font());
  painter.fillRect(image.rect(), Comm::paletteColour(0));
  for (int row = 0; row < screen.rows(); ++row) {
    for (int column = 0; column < screen.columns(); ++column) {
      const Cell& c = screen.row(row)[column];
      if (c.half == CellHalf::Right) continue;
      const int width = c.half == CellHalf::Left ? 2 : 1;
      const QRect rect(TerminalView::kMargin + column * cell.width(),
                       TerminalView::kMargin + row * cell.height(), width * cell.width(), cell.height());
      QColor fg = colour(c.fg, 15, c.attributes & kBold);
      QColor bg = colour(c.bg, 0, false);
      const bool cursor = row == state.cursorRow() && column == state.cursorColumn();
      if (c.attributes & kReverse) std::swap(fg, bg);
      if (cursor) {
        fg = Comm::paletteColour(0);
        bg = Comm::paletteColour(15);
      }
      painter.fillRect(rect, bg);
      if (c.ch == U' ') continue;
      painter.setPen(fg);
      painter.drawText(QPoint(rect.left(), rect.top() + ascent), QString::fromUcs4(&c.ch, 1));
      if (c.attributes & kUnderline)
        painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
  }
  return image;
}

// What the window shows now, without painting it anew.
QImage shownPixels(QWidget* view) { return view->screen()->grabWindow(view->winId()).toImage(); }

QRect gridArea(const Shown& t) {
  return {0, 0, t.view->width() - t.view->scrollBarWidth(), t.view->height()};
}

// What the view was asked to paint of its grid, and at which moments of program time.
class PaintLog : public QObject {
 public:
  explicit PaintLog(Shown& t) : t_(t) { t.view->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QRegion painted = static_cast<QPaintEvent*>(event)->region() & gridArea(t_);
      if (!painted.isEmpty()) {
        region += painted;
        if (moments.empty() || moments.back() != t_.clock.elapsedMs())
          moments.push_back(t_.clock.elapsedMs());
      }
    }
    return false;
  }
  void clear() {
    region = {};
    moments.clear();
  }

  QRegion region;
  std::vector<qint64> moments;

 private:
  Shown& t_;
};

// A host's xterm-class terminal shown on its own, on a UTF-8 call unless told.
struct HostShown {
  VirtualClock clock;
  Terminal terminal{4, 20};
  TerminalView view{terminal, clock};

  explicit HostShown(TextEncoding encoding = TextEncoding::Utf8) {
    terminal.setProfile({TerminalKind::Xterm, true});
    terminal.setCallText({encoding, false});
    view.setTerminalFont(QStringLiteral("ＭＳ ゴシック"), 12);
    view.setColours(15, 0);
    view.setFitToGrid(true);
    view.show();
  }
  void show(const QString& text) {
    terminal.feed(text);
    view.screenChanged();
  }
  QImage image() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QRect cell(int row, int column, int width = 1) const { return view.cellRect(row, column, width); }
  // The colour at a cell's top left pixel, where no glyph reaches.
  QColor corner(int row, int column) { return QColor(image().pixel(cell(row, column).topLeft())); }
  QImage cellImage(int row, int column) { return image().copy(cell(row, column)); }
};

}  // namespace

class TestTerminalView : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void paintsOnTheCellGrid();
  void drawsCellsAsPlainTextDrawingDoes();
  void characterNoFontHasIsAReplacementMark();
  void shownPixelsFollowTheScreen_data();
  void shownPixelsFollowTheScreen();
  void selectsWithTheMouse();
  void keysGoToTheLine_data();
  void keysGoToTheLine();
  void inputMethodTextGoesToTheLine();
  void preeditShowsAtTheCursor();
  void scrollsBackAndReturnsWithOutput();
  void scrollBarIsCurrentWhenTakenHoldOf();
  void scrollBarCountsLinesFromATopScrollingRegion();
  void smallerViewFollowsTheCursor();
  void findBarFindsTextInTheScrollback();
  void scrolledFrameRepaintsOnlyTheNewRows();
  void streamIsShownAFrameAtATime();
  void hostColoursArePaintedAsXtermPaintsThem();
  void hostFacesAndLinesAreDrawn();
  void backslashIsABackslashOnUnicodeCalls();
  void oneColumnCharacterKeepsToItsCell();
  void blinkingTextBlinks();
};

void TestTerminalView::initTestCase() { installFontSubstitutions(); }

void TestTerminalView::paintsOnTheCellGrid() {
  Shown t;
  // The settings' face maps to a 2:1 font: a cell is exactly half a double-width glyph.
  const QSize cell = t.view->cellSize();
  QCOMPARE(QFontMetrics(t.view->font()).horizontalAdvance(QStringLiteral("■")), 2 * cell.width());

  t.comm.setTextColour(15);
  t.comm.setBackColour(0);
  t.comm.DisplayText(QStringLiteral("\x1b[41m  \x1b[m■ \x1b[42m \x1b[m\r\n"));
  const QImage image = t.view->grab().toImage();
  auto pixel = [&](int column, int dx) {
    const QPoint p = t.boundary(0, column) + QPoint(dx, 0);
    return QColor(image.pixel(p * image.devicePixelRatio()));
  };
  const QColor red = Comm::paletteColour(4), green = Comm::paletteColour(2), black = Comm::paletteColour(0);
  QCOMPARE(pixel(0, 0), red);
  QCOMPARE(pixel(2, -1), red);
  // ■ covers columns 2 and 3; the green cell is column 5, at whole-cell offsets.
  QCOMPARE(pixel(2, cell.width() / 2 + 1), Comm::paletteColour(15));
  QCOMPARE(pixel(3, cell.width() / 2), Comm::paletteColour(15));
  QCOMPARE(pixel(5, -1), black);
  QCOMPARE(pixel(5, 0), green);
  QCOMPARE(pixel(6, -1), green);
  QCOMPARE(pixel(6, 0), black);

  // The default colours are resolved when painted: a new text colour redraws the text in it.
  t.comm.setTextColour(14);
  t.comm.RedrawScreen();
  QCOMPARE(QColor(t.view->grab().toImage().pixel(t.centre(0, 3))), Comm::paletteColour(14));
}

// Double-width and half-width characters, colours, bold, reverse, underline,
// a character the terminal's font lacks, and the cursor.
void TestTerminalView::drawsCellsAsPlainTextDrawingDoes() {
  Shown t(4, 40);
  t.comm.setTextColour(15);
  t.comm.setBackColour(0);
  t.comm.DisplayText(QStringLiteral(
      "\x1b[31m漢字\x1b[mｶﾀｶﾅ■\x1b[1;42mBold\x1b[m \x1b[7mrev\x1b[m \x1b[4;33mun der\x1b[m 한글\r\n"
      "\x1b[44m  \x1b[36;41m端末\x1b[m Ｆｕｌｌ\r\nabc"));
  VTRY_VERIFY(t.view->hasFocus());
  const QImage shown = t.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage plain = plainDrawing(t);
  QCOMPARE(shown.copy(gridArea(t)), plain.copy(gridArea(t)));

  // The text engine's fallback font drew the Hangul the terminal's font lacks.
  const QSize cell = t.view->cellSize();
  const QRect hangul(TerminalView::kMargin + 26 * cell.width(), TerminalView::kMargin, 4 * cell.width(),
                     cell.height());
  bool ink = false;
  for (int y = hangul.top(); y <= hangul.bottom() && !ink; ++y)
    for (int x = hangul.left(); x <= hangul.right() && !ink; ++x)
      ink = QColor(shown.pixel(x, y)) != Comm::paletteColour(0);
  QVERIFY(ink);
}

// U+0378 is assigned to nothing, so no font can draw it.
void TestTerminalView::characterNoFontHasIsAReplacementMark() {
  const auto shown = [](const QString& text) {
    Shown t(2, 10);
    t.comm.DisplayText(text + QStringLiteral("\r\n"));
    return t.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage missing = shown(QStringLiteral("\u0378"));
  QCOMPARE(missing, shown(QStringLiteral("\uFFFD ")));
  QVERIFY(missing != shown(QStringLiteral("  ")));
}

void TestTerminalView::shownPixelsFollowTheScreen_data() {
  QTest::addColumn<QStringList>("pieces");
  QStringList lines;
  for (int i = 1; i <= 12; ++i) lines << QStringLiteral("\x1b[3%1m行 %2 ﾃｷｽﾄ\x1b[m\r\n").arg(i % 8).arg(i);
  QTest::newRow("a line a frame") << lines;
  QTest::newRow("lines and edits") << QStringList{QStringLiteral("one\r\ntwo\r\nthree\r\n"),
                                                  QStringLiteral("\x1b[2;3H*\r\n\r\n\r\n\r\n"),
                                                  QStringLiteral("\x1b[1;1H\x1b[K上\x1b[6;1H\r\n下\r\n")};
  QTest::newRow("scroll region") << QStringList{QStringLiteral("top\r\n1\r\n2\r\n3\r\n4\r\nbottom"),
                                                QStringLiteral("\x1b[2;5r\x1b[5;1H\r\nA\r\nB"),
                                                QStringLiteral("\x1b[r\x1b[6;1H\r\nC")};
  QTest::newRow("more lines than rows") << QStringList{lines.join(QString()), QStringLiteral("end\r\n")};
  QTest::newRow("painted between scroll and frame")
      << QStringList{lines.mid(0, 8).join(QString()), QStringLiteral("paint"), QStringLiteral("c\r\nd\r\n")};
}

// The view moves the pixels it already shows when the screen scrolls and
// paints only what changed: what it shows must be what a full paint draws.
void TestTerminalView::shownPixelsFollowTheScreen() {
  QFETCH(QStringList, pieces);
  Shown t;
  t.clock.runFor(50);
  for (const QString& piece : pieces) {
    if (piece == QStringLiteral("paint")) {
      t.comm.DisplayText(QStringLiteral("x\r\n"));
      t.view->repaint();
      continue;
    }
    t.comm.DisplayText(piece);
    t.clock.runFor(25);
  }
  VTRY_COMPARE(shownPixels(t.view).copy(gridArea(t)), t.view->grab().toImage().copy(gridArea(t)));
}

void TestTerminalView::selectsWithTheMouse() {
  Shown t;
  t.comm.DisplayText(QStringLiteral("first line\r\n日本語のテキスト\r\nthird"));

  t.drag(t.boundary(0, 6), t.boundary(1, 6));
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("line\r\n日本語"));
  QCOMPARE(t.comm.SelectionLength(), 9);

  // Backwards, ending inside a double-width character: it is taken whole; the
  // blanks after a line's text are not text.
  t.drag(t.boundary(2, 3), t.boundary(0, 20));
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("\r\n日本語のテキスト\r\nthi"));
  t.drag(t.boundary(1, 5), t.boundary(1, 3));
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("本語"));

  // The right button leaves the selection for the program's copy and reports itself.
  QSignalSpy mouse(&t.comm, &Comm::mouseButton);
  QTest::mouseClick(t.view, Qt::RightButton, Qt::ShiftModifier, t.centre(1, 1));
  QCOMPARE(mouse.size(), 1);
  QCOMPARE(mouse.at(0).at(0).toInt(), 2);
  QCOMPARE(mouse.at(0).at(1).toInt(), 1);
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("本語"));

  // A click without a drag selects nothing.
  QTest::mouseClick(t.view, Qt::LeftButton, {}, t.centre(0, 2));
  QCOMPARE(t.comm.SelectionLength(), 0);
  QVERIFY(t.comm.SelectedText().isEmpty());
}

void TestTerminalView::keysGoToTheLine_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("host");
  QTest::addColumn<QByteArray>("bytes");
  const int none = Qt::NoModifier;
  const int ctrl = Qt::ControlModifier;
  const QString noText;
  QTest::newRow("Enter is CR alone") << int(Qt::Key_Return) << none << QStringLiteral("\r") << QString()
                                     << QByteArray("\r");
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("\r")
                                << QString() << QByteArray("\r");
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << QStringLiteral("\b") << QString()
                             << QByteArray("\x08");
  QTest::newRow("Tab stays in the terminal")
      << int(Qt::Key_Tab) << none << QStringLiteral("\t") << QString() << QByteArray("\t");
  QTest::newRow("letter") << int(Qt::Key_G) << none << QStringLiteral("g") << QString() << QByteArray("g");
  QTest::newRow("shifted letter") << int(Qt::Key_G) << int(Qt::ShiftModifier) << QStringLiteral("G")
                                  << QString() << QByteArray("G");
  QTest::newRow("kana from the keyboard")
      << int(Qt::Key_A) << none << QStringLiteral("ち") << QString() << QByteArray("\x82\xbf");
  QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << noText << QString() << QByteArray("\x03");
  QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << noText << QString() << QByteArray("\x1b");
  QTest::newRow("arrow up") << int(Qt::Key_Up) << none << noText << QString() << QByteArray("\x1b[A");
  QTest::newRow("arrow left") << int(Qt::Key_Left) << none << noText << QString() << QByteArray("\x1b[D");
  QTest::newRow("arrow, application mode")
      << int(Qt::Key_Right) << none << noText << QStringLiteral("\x1b[?1h") << QByteArray("\x1bOC");
  QTest::newRow("a key without a character")
      << int(Qt::Key_F5) << none << noText << QString() << QByteArray();
}

void TestTerminalView::keysGoToTheLine() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, text);
  QFETCH(QString, host);
  QFETCH(QByteArray, bytes);
  Shown t;
  t.comm.DisplayText(host);
  QTest::sendKeyEvent(QTest::Click, t.view, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
  QCOMPARE(t.sent, bytes);
}

void TestTerminalView::inputMethodTextGoesToTheLine() {
  Shown t;
  t.commit(t.view, QStringLiteral("日本語"));
  QCOMPARE(t.sent, QByteArray("\x93\xfa\x96\x7b\x8c\xea"));
  t.sent.clear();
  // The input method's WAVE DASH goes as code page 932's tilde; what the code page lacks is left out.
  t.commit(t.view, QStringLiteral("\u301C\u00E9ｶﾅ"));
  QCOMPARE(t.sent, QByteArray("\x81\x60\xb6\xc5"));
}

void TestTerminalView::preeditShowsAtTheCursor() {
  Shown t;
  t.comm.DisplayText(QStringLiteral("ID: "));
  const QRect cursor = t.view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QCOMPARE(cursor.topLeft(), t.boundary(0, 4) - QPoint(0, t.view->cellSize().height() / 2));
  const QImage before = t.view->grab().toImage();

  t.commit(t.view, QString(), QStringLiteral("にほん"));
  QVERIFY(t.sent.isEmpty());
  const QRect composing(cursor.topLeft(), QSize(6 * t.view->cellSize().width(), cursor.height()));
  const QImage shown = t.view->grab().toImage();
  QVERIFY(shown.copy(composing) != before.copy(composing));
  QCOMPARE(shown.copy(0, 0, composing.left(), shown.height()),
           before.copy(0, 0, composing.left(), before.height()));

  t.commit(t.view, QStringLiteral("日本"));
  QCOMPARE(t.sent, QByteArray("\x93\xfa\x96\x7b"));
  QCOMPARE(t.comm.terminal().screen().row(0)[4].ch,
           U' ');  // the host's echo, not the view, writes the screen
}

void TestTerminalView::scrollsBackAndReturnsWithOutput() {
  Shown t;
  QString text;
  for (int i = 1; i <= 40; ++i) text += QStringLiteral("%1\r\n").arg(i);
  t.comm.DisplayText(text);
  auto* bar = t.view->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
  VTRY_COMPARE(bar->maximum(), 35);
  QCOMPARE(bar->value(), 35);

  QWheelEvent wheel(t.centre(1, 1), t.view->mapToGlobal(t.centre(1, 1)), {}, QPoint(0, 240), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(t.view, &wheel);
  QCOMPARE(t.view->scrollOffset(), 6);
  QCOMPARE(bar->value(), 29);
  bar->setValue(0);
  QCOMPARE(t.view->scrollOffset(), 35);
  QCOMPARE(lineText(t.comm.terminal().screen().line(t.visibleTop())).text, QStringLiteral("1"));

  t.comm.DisplayText(QStringLiteral("new"));
  QCOMPARE(t.view->scrollOffset(), 0);
  VTRY_COMPARE(bar->value(), bar->maximum());
}

// Past a long scrollback a new line does not move the slider, so the bar is
// left as it was; taking hold of it brings it up to date.
void TestTerminalView::scrollBarIsCurrentWhenTakenHoldOf() {
  Shown t;
  QString text;
  for (int i = 1; i <= 3000; ++i) text += QStringLiteral("%1\r\n").arg(i);
  t.comm.DisplayText(text);
  auto* bar = t.view->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
  const Screen& screen = t.comm.terminal().screen();
  VTRY_COMPARE(bar->maximum(), screen.history().size());

  t.comm.DisplayText(QStringLiteral("one more\r\n"));
  t.clock.runFor(400);
  // On the slider, at the bottom above the arrow: a press that moves nothing.
  const QPoint slider(bar->width() / 2, bar->height() - bar->width() - 3);
  QTest::mousePress(bar, Qt::LeftButton, {}, slider);
  QVERIFY(bar->isSliderDown());
  QCOMPARE(bar->maximum(), screen.history().size());
  QTest::mouseRelease(bar, Qt::LeftButton, {}, slider);
  QCOMPARE(t.view->scrollOffset(), 0);
}

// Lines leaving a scrolling region at the top of the screen go to the
// scrollback, though no pixels of the whole screen moved.
void TestTerminalView::scrollBarCountsLinesFromATopScrollingRegion() {
  Shown t(25, 80);
  QString text = QStringLiteral("\x1b[1;10r\x1b[10;1H");
  for (int i = 1; i <= 30; ++i) text += QStringLiteral("%1\r\n").arg(i);
  t.comm.DisplayText(text);
  const int history = t.comm.terminal().screen().history().size();
  QVERIFY(history > 0);
  auto* bar = t.view->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
  VTRY_COMPARE(bar->maximum(), history);
}

// A view with less room than its grid (a window made smaller, or a grid at its
// own size cut by the window's edge) shows the cursor's row, and all of the
// grid again once there is room.
void TestTerminalView::smallerViewFollowsTheCursor() {
  Shown t(24, 30);
  const QSize cell = t.view->cellSize();
  QString text;
  for (int i = 1; i <= 23; ++i) text += QStringLiteral("%1\r\n").arg(i);
  t.comm.DisplayText(text + QStringLiteral("prompt>"));
  auto cursorShown = [&t](const QRect& room) {
    return room.contains(t.view->inputMethodQuery(Qt::ImCursorRectangle).toRect());
  };

  t.comm.setFitToGrid(false);
  t.view->resize(t.view->width(), 8 * cell.height() + 2 * TerminalView::kMargin + cell.height() / 2);
  QCOMPARE(t.view->firstShownRow(), 16);
  QVERIFY(cursorShown(t.view->rect()));
  // The mouse works on the rows shown: the top one holds line 17.
  t.drag(t.boundary(0, 0), t.boundary(0, 2));
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("17"));
  // Output that moves the cursor up brings its row back into view.
  t.comm.DisplayText(QStringLiteral("\x1b[3;1H"));
  QCOMPARE(t.view->firstShownRow(), 2);

  t.view->resize(t.view->sizeHint());
  QCOMPARE(t.view->firstShownRow(), 0);
  QVERIFY(cursorShown(t.view->rect()));

  // At its grid's size inside a window too low for it: the cursor and both
  // ends of the scroll bar stay inside the window.
  QWidget window;
  window.resize(t.view->sizeHint().width(), 10 * cell.height());
  t.view->setParent(&window);
  t.comm.setFitToGrid(true);
  window.show();
  t.comm.DisplayText(QStringLiteral("\x1b[24;1Hlast"));
  QVERIFY(t.view->height() > window.height());
  QVERIFY(cursorShown(QRect(0, 0, window.width(), window.height())));
  auto* bar = t.view->findChild<QScrollBar*>(QStringLiteral("scrollBar"));
  QVERIFY(bar->geometry().bottom() < window.height());
  t.view->setParent(nullptr);
}

void TestTerminalView::findBarFindsTextInTheScrollback() {
  Shown t(25, 80);
  QString text;
  for (int i = 1; i <= 10050; ++i) {
    text +=
        i == 100 ? QStringLiteral("line 100 ＝┃検索対象の語┃＝\r\n") : QStringLiteral("line %1\r\n").arg(i);
  }
  t.comm.DisplayText(text);
  VTRY_COMPARE(t.comm.terminal().screen().history().size(), 10000);

  QTest::keyClick(t.view, Qt::Key_F, Qt::ControlModifier);
  FindBar* bar = t.view->findBar();
  auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
  QVERIFY(bar->isVisible());
  QVERIFY(edit->hasFocus());
  t.commit(edit, QStringLiteral("検索対象の語"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("検索対象の語"));
  // The hit's cells: after "line 100 ＝┃" (9 + 4 columns), six double-width characters.
  const TextRange hit = t.view->selection();
  QCOMPARE(hit.start.column, 13);
  QCOMPARE(hit.end.column, 25);
  QCOMPARE(hit.start.line, hit.end.line);
  const int index = int(hit.start.line - t.comm.terminal().screen().firstLineNumber());
  QVERIFY(t.view->scrollOffset() > 0);
  QVERIFY(index >= t.visibleTop() && index < t.visibleTop() + 25);
  QVERIFY(lineText(t.comm.terminal().screen().line(index)).text.startsWith(QStringLiteral("line 100 ")));

  // Further up there is no other: the search comes round to the same hit.
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(t.view->selection(), hit);

  // ASCII, case ignored, downwards (Shift+Enter) from the hit.
  edit->setText(QStringLiteral("LINE 1005"));
  QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("line 1005"));
  QVERIFY(t.view->selection().start.line > hit.start.line);

  auto* status = bar->findChild<QLabel*>(QStringLiteral("findStatus"));
  edit->setText(QStringLiteral("ない言葉"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(status->text(), QStringLiteral("見つかりません"));
  QCOMPARE(t.comm.SelectedText(), QStringLiteral("line 1005"));

  QTest::keyClick(edit, Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  QVERIFY(t.view->hasFocus());
}

// The pixels already shown move with a scroll (within the window's surface,
// on the display server where it can): of the grid only the rows that changed
// are painted and sent.
void TestTerminalView::scrolledFrameRepaintsOnlyTheNewRows() {
  Shown t;
  for (int i = 0; i < 8; ++i)
    t.comm.DisplayText(QStringLiteral("\x1b[3%1m行 %2 ﾃｷｽﾄ\x1b[m\r\n").arg(i % 8).arg(i));
  t.clock.runFor(100);
  PaintLog log(t);
  t.comm.DisplayText(QStringLiteral("新しい行\r\n"));
  t.clock.runFor(100);
  // The new text, moved up a row by its own line feed, and the cursor's row below it.
  const QSize cell = t.view->cellSize();
  const QRect changed(0, TerminalView::kMargin + 4 * cell.height(), gridArea(t).width(), 2 * cell.height());
  QVERIFY(log.region.intersects(changed));
  QVERIFY2((log.region - changed).isEmpty(), "rows that only moved were painted again");
  VTRY_COMPARE(shownPixels(t.view).copy(gridArea(t)), t.view->grab().toImage().copy(gridArea(t)));
}

// A stream is shown a frame at a time, 33 ms apart at the least; what comes
// after a quiet moment (a key's echo) is shown at once.
void TestTerminalView::streamIsShownAFrameAtATime() {
  constexpr int kFrameMs = 33;
  constexpr int kStreamMs = 1000;
  Shown t;
  t.clock.runFor(100);
  PaintLog log(t);
  t.comm.DisplayText(QStringLiteral("a"));
  QCOMPARE(log.moments.size(), std::size_t(1));

  t.clock.runFor(100);
  log.clear();
  for (int ms = 0; ms < kStreamMs; ms += 5) {
    t.comm.DisplayText(QStringLiteral("行 %1\r\n").arg(ms));
    t.clock.runFor(5);
  }
  t.clock.runFor(100);
  for (std::size_t i = 1; i < log.moments.size(); ++i)
    QVERIFY2(log.moments[i] - log.moments[i - 1] >= kFrameMs,
             qPrintable(QStringLiteral("frames %1 ms apart").arg(log.moments[i] - log.moments[i - 1])));
  QVERIFY2(log.moments.size() >= std::size_t(kStreamMs / kFrameMs * 3 / 4),
           qPrintable(QStringLiteral("%1 frames in a second of stream").arg(log.moments.size())));
  QCOMPARE(t.comm.terminal().screen().rows(), 6);
  VTRY_COMPARE(shownPixels(t.view).copy(gridArea(t)), t.view->grab().toImage().copy(gridArea(t)));

  t.clock.runFor(100);
  log.clear();
  t.comm.DisplayText(QStringLiteral("b"));
  QCOMPARE(log.moments.size(), std::size_t(1));
}

// xterm's 256 colours and direct ones; bold brightens the eight of SGR
// 30-37 alone; faint is two thirds; a reverse screen exchanges the default colours.
void TestTerminalView::hostColoursArePaintedAsXtermPaintsThem() {
  HostShown t;
  t.show(
      QStringLiteral("\x1b[48;5;196m \x1b[48;2;1;2;3m \x1b[41m \x1b[1;31;7m \x1b[0;1;38;5;1;7m "
                     "\x1b[0;2;7;38;2;90;150;210m \x1b[0;7m \x1b[m "));
  QCOMPARE(t.corner(0, 0), QColor(xtermColourRgb(196)));
  QCOMPARE(t.corner(0, 1), QColor(1, 2, 3));
  QCOMPARE(t.corner(0, 2), QColor(205, 0, 0));
  QCOMPARE(t.corner(0, 3), QColor(255, 0, 0));
  QCOMPARE(t.corner(0, 4), QColor(205, 0, 0));
  QCOMPARE(t.corner(0, 5), QColor(60, 100, 140));
  QCOMPARE(t.corner(0, 6), Comm::paletteColour(15));
  QCOMPARE(t.corner(0, 7), Comm::paletteColour(0));
  // The host's own colour for an entry of the table, until it takes it back.
  t.show(QStringLiteral("\x1b]4;196;rgb:10/20/30\x1b\\"));
  QCOMPARE(t.corner(0, 0), QColor(0x10, 0x20, 0x30));
  t.show(QStringLiteral("\x1b]104\x07\x1b[?5h"));
  QCOMPARE(t.corner(0, 0), QColor(xtermColourRgb(196)));
  QCOMPARE(t.corner(0, 6), Comm::paletteColour(0));
  QCOMPARE(t.corner(0, 7), Comm::paletteColour(15));
  QCOMPARE(t.corner(3, 19), Comm::paletteColour(15));
}

// Bold and italic in faces of their own; line drawing in one column reaches
// the cells' edges, so lines join; strike-through and the underline's styles.
void TestTerminalView::hostFacesAndLinesAreDrawn() {
  HostShown t;
  t.show(
      QStringLiteral("W\x1b[1mW\x1b[0;3mW\x1b[m\r\n\x1b(0lqqk\x1b(B\r\n\x1b[4mx\x1b[4:3mx\x1b[9mx\x1b[mx"));
  const QImage regular = t.cellImage(0, 0);
  QVERIFY(t.cellImage(0, 1) != regular);
  QVERIFY(t.cellImage(0, 2) != regular);
  QCOMPARE(rowText(t.terminal.screen(), 1), QStringLiteral("┌──┐"));
  const QImage image = t.image();
  const QColor ink = Comm::paletteColour(15);
  for (int column = 0; column < 4; ++column) {
    const QRect cell = t.cell(1, column);
    const int middle = cell.top() + cell.height() / 2;
    if (column > 0) QCOMPARE(QColor(image.pixel(cell.left(), middle)), ink);
    if (column < 3) QCOMPARE(QColor(image.pixel(cell.right(), middle)), ink);
  }
  const QImage plain = t.cellImage(2, 3);
  const QImage underlined = t.cellImage(2, 0);
  QVERIFY(underlined != plain);
  QVERIFY(t.cellImage(2, 1) != underlined && t.cellImage(2, 1) != plain);
  QVERIFY(t.cellImage(2, 2) != underlined && t.cellImage(2, 2) != plain);
  // A space takes the host's underline too.
  t.show(QStringLiteral("\x1b[4;4H\x1b[4m \x1b[m "));
  QVERIFY(t.cellImage(3, 3) != t.cellImage(3, 4));
}

// The terminal's font (IPAGothic for ＭＳ ゴシック) draws U+005C as ¥, as code
// page 932 means it; a UTF-8 or EUC-JP host means a backslash.
void TestTerminalView::backslashIsABackslashOnUnicodeCalls() {
  HostShown cp932(TextEncoding::Cp932);
  cp932.show(QStringLiteral("\\\u00A5"));
  HostShown utf8;
  utf8.show(QStringLiteral("\\\u00A5"));
  HostShown euc(TextEncoding::EucJp);
  euc.show(QStringLiteral("\\"));
  QCOMPARE(utf8.cellImage(0, 1), cp932.cellImage(0, 1));
  QVERIFY(utf8.cellImage(0, 0) != cp932.cellImage(0, 0));
  QVERIFY(utf8.cellImage(0, 0) != utf8.cellImage(0, 1));
  QCOMPARE(euc.cellImage(0, 0), utf8.cellImage(0, 0));
}

// A character a host counts as one column, whose glyph in the Japanese font
// is full-width, is drawn narrow in its own cell: the next cell stays clear.
void TestTerminalView::oneColumnCharacterKeepsToItsCell() {
  HostShown t;
  t.show(QStringLiteral("\u00B0 \u00A3 \u03B1 "));
  const QImage blank = t.cellImage(0, 7);
  for (const int column : {0, 2, 4}) {
    QVERIFY(t.cellImage(0, column) != blank);
    QCOMPARE(t.cellImage(0, column + 1), blank);
  }
}

// 600 ms shown, 300 hidden, as xterm blinks.
void TestTerminalView::blinkingTextBlinks() {
  HostShown t;
  t.show(QStringLiteral("\x1b[5mB\x1b[m"));
  t.clock.runFor(50);
  const QImage shown = t.cellImage(0, 0);
  const QImage blank = t.cellImage(0, 5);
  QVERIFY(shown != blank);
  t.clock.runFor(600);
  QCOMPARE(t.cellImage(0, 0), blank);
  t.clock.runFor(300);
  QCOMPARE(t.cellImage(0, 0), shown);
}

QUORRIN_TEST(TestTerminalView);
#include "tst_terminal_view.moc"
