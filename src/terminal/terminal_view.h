#pragma once

#include "core/clock.h"
#include "core/emulation/cell.h"
#include "core/emulation/screen_text.h"
#include "terminal/glyph_cache.h"
#include "terminal/key_bytes.h"
#include "terminal/mouse_report.h"

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class FindBar;
class QScrollBar;
class Terminal;

// The terminal's screen: paints the emulation's cells on a fixed grid (a
// column is a whole number of pixels, never the font's own advance, and a
// double-width character covers two), scrolls back through the scrollback,
// selects text with the mouse, finds text (Ctrl+F) and turns typing and the
// input method's text into bytes for the line in the call's encoding.
//
// On a host's xterm-class terminal the keys go to the host as xterm sends
// them (see keyBytes and programKey), and so does the mouse while the host
// asks for it, unless Shift is held: the mouse then selects here, as in
// xterm. Without the host asking, the middle button and Shift+Insert paste
// the selection (the desktop's primary selection where it has one, else the
// clipboard), and a selection made becomes the primary selection.
class TerminalView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 2;

  TerminalView(Terminal& terminal, Clock& clock, QWidget* parent = nullptr);

  // Palette indices of the text and back colours, which text written without colours takes.
  void setColours(int text, int back);
  void setTerminalFont(const QString& face, double points);
  void setFitToGrid(bool on);
  // The terminal's rows or columns changed.
  void gridChanged();
  // The emulation took output: returns to the bottom and shows what changed,
  // at once or, when the last frame is less than a frame's time old, with the
  // next frame, however many times output came before it.
  void screenChanged();

  // A cell in whole pixels: half the width of a double-width character.
  QSize cellSize() const { return cell_; }
  int scrollBarWidth() const;
  // What the view adds around its grid: margins and the scroll bar.
  QSize gridFrame() const;
  QSize sizeHint() const override;
  // The grid's row shown at the top: a view with less room than its grid
  // shows the rows around the cursor.
  int firstShownRow() const { return firstRow_; }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // What keys, pastes and the mouse are turned into now.
  KeyTarget keyTarget(bool numLock = true) const;
  // Text the user pastes into the host, bracketed when the host asked for it.
  void paste(const QString& text);

  // The user's selection (or the last find's hit); empty when none.
  TextRange selection() const { return selection_; }
  QString selectedText() const;
  int selectionLength() const { return static_cast<int>(selectedText().size()); }
  void clearSelection();
  // Selects a range of the text, as a screen reader may ask.
  void setSelection(const TextRange& range);
  // Lines scrolled back from the bottom.
  int scrollOffset() const { return offset_; }
  FindBar* findBar() const { return findBar_; }

  const Terminal& terminal() const { return terminal_; }
  Clock& clock() const { return clock_; }
  // Index in Screen::line of the row shown at the top.
  int topLine() const;
  // Where a row and column of the grid are drawn, and the place between cells nearest a point.
  QRect cellRect(int row, int column, int width) const;
  TextPosition positionAt(QPoint point) const;

 Q_SIGNALS:
  // Button 1 left, 2 right, 4 middle; shift state 1 shift, 2 ctrl, 4 alt; position in pixels.
  void mousePressed(int button, int shift, int x, int y);
  // Bytes the user typed or pasted, for the line.
  void typed(const QByteArray& bytes);
  // What the host asked to be told of the mouse and the focus, for the line.
  void reported(const QByteArray& bytes);
  // The host's output reached the screen; the view shows the bottom.
  void outputShown();
  // The user paged through the scrollback or the grid changed: other lines are shown.
  void pageMoved();
  void selectionChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSize gridPixels() const;
  void applySize();
  void placeChildren();
  int visibleHeight() const;
  int visibleRows() const;
  void followCursor();
  // The grid's row at a height in the view.
  int rowAt(int y) const;
  QRect cursorRect() const;
  // The palette indices of the text and back colours cells of the default
  // colour take, exchanged on a reverse screen.
  struct Defaults {
    int text;
    int back;
  };
  Defaults defaults() const;
  QRgb defaultRgb(bool text) const;
  QRgb rgbOf(Colour colour, bool text, const Defaults& d) const;
  QRgb foreground(const Cell& cell, const Defaults& d) const;
  static int faceOf(const Cell& cell);
  // Brings the pixels up to the screen: moves them when the screen scrolled,
  // then paints the rows that changed.
  void showFrame();
  QRect rowsRect(int first, int last) const;
  void paintRow(QPainter& painter, int row);
  struct Decoration {
    QRect rect;
    QRgb colour;
    std::uint16_t attributes;
  };
  void paintDecoration(QPainter& painter, const Decoration& decoration) const;
  void noteBlinking(int row, bool blinking);
  bool cursorBlinks() const;
  void blinkTick();
  void paintCursor(QPainter& painter);
  void paintPreedit(QPainter& painter) const;
  void scrollTo(int offset);
  void syncScrollBar();
  void followScrollback();
  // Where the slider of a bar over `lines` of scrollback stands at its bottom.
  QRect sliderRect(int lines) const;
  void send(const QByteArray& bytes);
  // A key the host takes before the program's shortcuts see it.
  bool hostTakes(const QKeyEvent& event) const;
  // The host asked for the mouse and the user is not holding Shift to keep it here.
  bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
  // The cell under a point; none outside the grid, or its nearest cell when `nearest`.
  std::optional<QPoint> cellAt(QPoint point, bool nearest) const;
  void report(const QByteArray& bytes);
  // The pointer and the motion events follow what the host asked of the mouse.
  void followInputModes();
  void pasteSelection();
  void find(const QString& text, bool backwards);
  void reveal(std::int64_t lineNumber);

  Terminal& terminal_;
  Clock& clock_;
  QScrollBar* scrollBar_;
  FindBar* findBar_;
  int textIndex_ = 15;
  int backIndex_ = 0;
  QSize cell_{1, 1};
  int ascent_ = 0;
  bool fitToGrid_ = false;
  int offset_ = 0;
  int firstRow_ = 0;
  bool syncing_ = false;
  int cursorRowPainted_ = 0;
  ClockTimer frame_{clock_};
  qint64 lastFrameAt_ = -1;
  ClockTimer scrollBarDue_{clock_};
  // The pixels no longer follow the screen line for line: the next frame paints it all.
  bool repaintAll_ = false;
  GlyphCache glyphs_;
  GlyphBatch batch_;
  std::vector<Decoration> decorations_;
  struct LineCell {
    QRect rect;
    char32_t ch;
    QRgb colour;
  };
  std::vector<LineCell> lineCells_;
  static constexpr int kBlinkOnMs = 600;
  static constexpr int kBlinkOffMs = 300;
  ClockTimer blink_{clock_};
  bool blinkOn_ = true;
  // The rows last painted with blinking text in them.
  std::vector<bool> blinkingRows_;
  TextRange selection_;
  TextPosition anchor_;
  bool selecting_ = false;
  QString preedit_;
  MouseReports mouse_;
  InputModes::Mouse mouseFollowed_ = InputModes::Mouse::Off;
};
