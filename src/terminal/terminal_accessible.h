#pragma once

#include "core/clock.h"
#include "core/emulation/screen_text.h"

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class Screen;
class TerminalView;

// Rows of the screen or the scrollback as one text for a screen reader:
// each row's characters up to its last non-blank cell, rows joined by '\n';
// the cursor's row keeps its blanks up to the cursor, where the caret stands.
class TerminalPage {
 public:
  // `rows` lines from index `top` of Screen::line; `cursor` is left out when the cursor is not among them.
  TerminalPage(const Screen& screen, int top, int rows, std::optional<TextPosition> cursor);

  const QString& text() const { return text_; }
  // The offset of the place before a column of a line, clamped to the page.
  int offsetOf(TextPosition position) const;
  // The offset of a line's character, clamped to the page.
  int offsetOf(std::int64_t line, int character) const;
  TextPosition positionOf(int offset) const;
  int caret() const { return caret_; }
  std::int64_t firstLine() const { return firstLine_; }
  int rows() const { return static_cast<int>(starts_.size()); }

 private:
  QString text_;
  std::int64_t firstLine_;
  std::vector<int> starts_;                // offset of each row's first character
  std::vector<std::vector<int>> columns_;  // each row's columns, one per UTF-16 unit
  std::vector<int> ends_;                  // the column after each row's last character
  int caret_ = 0;
};

// The screen's rows as text, by their lines' numbers for good.
struct ScreenLines {
  std::int64_t firstLine = 0;
  std::vector<QString> texts;

  static ScreenLines of(const Screen& screen);
};

// What the host wrote since `before` was taken: the lines kept then compared
// with what they hold now (wherever they scrolled to), and the lines that came
// after them. The text runs from the first change (`line`, by its number for
// good, and `character` of it) to the last non-blank line of the screen;
// empty when nothing new shows.
struct Written {
  std::int64_t line = 0;
  int character = 0;
  QString text;
};
Written writtenSince(const ScreenLines& before, const Screen& screen);

// One piece of what the host wrote, as a screen reader is told it: from a
// character of a line (by its number for good) on.
struct Telling {
  std::int64_t line = 0;
  int character = 0;
  QString text;

  friend bool operator==(const Telling&, const Telling&) = default;
};

// What the host wrote, in the pieces a screen reader is told: first the echo
// of what the user typed (`typed`, taken from its front as it is found), a
// character at a time, as a reader hears typing; then each line on its own,
// its line end with it. A reader such as Orca reads a telling of several lines
// whole, from the start of its first line to the end of the line the caret is
// on when it looks: a prompt told before, or the echo of what is typed at the
// next prompt, would be read twice. What was typed and does not come back is
// dropped from `typed` once the host writes something else. With
// `linesTogether` (a stream, whose every line would be an event) the lines
// after the first go in one telling.
std::vector<Telling> tellingsOf(const Written& written, QString& typed, bool linesTogether = false);

// The terminal as accessible text: the rows the view shows, the caret at the
// emulator's cursor, the view's selection.
class TerminalAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TerminalAccessible(TerminalView* view);

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;
  // The children but the scroll bar: review reads the terminal's rows and
  // nothing else (Shift+PageUp and Shift+PageDown page the scrollback).
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // The page a reader reads: while one listens, the page as it was when it
  // was last told what changed, made once for the many questions a reader
  // asks about each event.
  const TerminalPage& page() const;
  // The page the view shows now, made again only when it shows something else.
  const TerminalPage& livePage() const;

 private:
  struct PageKey {
    quint64 shown = 0;
    int top = 0;
    int offset = 0;
    std::optional<TextPosition> cursor;
    friend bool operator==(const PageKey&, const PageKey&) = default;
  };

  TerminalView* view() const;
  std::vector<QAccessibleInterface*> shownChildren() const;

  mutable std::optional<TerminalPage> page_;
  mutable PageKey pageKey_;
};

// Where the program's accessibility events go: to the desktop's bridge while
// a client (a screen reader) is active, or to a handler of the program's own
// (tests, benchmarks), which counts as a client listening.
struct AccessibleEvents {
  using Handler = void (*)(QAccessibleEvent* event);

  // nullptr gives the events back to the bridge.
  static void takeEvents(Handler handler);
  static bool listening();
  static void send(QAccessibleEvent& event);
};

// Tells a listening screen reader what the host writes: the echo of the
// user's typing as it comes, the lines the cursor left (those of the last
// kQuietMs together), or what stands after a short quiet, never per read; the
// pages the user moves to and the selection. Text told while the terminal
// does not have the focus goes unheard (a reader speaks only what happens
// where the focus is): when the focus comes back, missedWhileAway() says how
// many lines came meanwhile. With no accessibility client active it does
// nothing, so the display costs what it costs without it.
class TerminalTextEvents : public QObject {
  Q_OBJECT

 public:
  static constexpr int kQuietMs = 100;
  // Typing the host does not echo (a password) is forgotten past this length.
  static constexpr int kTypedKept = 64;
  // More lines than this at once are a stream, told together.
  static constexpr int kLinesAlone = 4;

  explicit TerminalTextEvents(TerminalView* view);
  ~TerminalTextEvents() override;

  // What the screen shows now is known to the client: it started listening.
  void takeScreenAsTold();
  // Counts the host's output shown and the pages moved to.
  quint64 shownCount() const { return shownCount_; }
  // The page as the client was last told it; none before the first telling.
  const std::optional<TerminalPage>& toldPage() const { return toldPage_; }

 Q_SIGNALS:
  void missedWhileAway(int lines);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void outputShown();
  void typed(const QByteArray& bytes);
  // Tells what the host wrote; without `cursorLineToo` the line the cursor is
  // on is left for later.
  void flush(bool cursorLineToo);
  void pageMoved();
  void selectionChanged();

  TerminalView* view_;
  ClockTimer quiet_;
  ScreenLines told_;
  std::int64_t cursorLine_;
  qint64 flushedAt_ = -kQuietMs;
  QString shownText_;
  QString typed_;
  std::optional<TerminalPage> toldPage_;
  int missedLines_ = 0;
  quint64 shownCount_ = 0;
  bool stale_ = false;
};
