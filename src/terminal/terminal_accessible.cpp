/*
 * Presents the terminal to assistive clients as one page of text, and tells them what the host
 * writes. Output reaches outputShown, which flushes at once or after a quiet time; flush compares
 * the screen with the lines told before, splits the difference into tellings and sends them as
 * insert events, then the caret. The page built at that flush is kept and answers the client's
 * queries while one listens, so offsets in events and answers agree. Lines are numbered
 * absolutely, from the start of the history, and text offsets count UTF-16 units of the page, with
 * one newline between rows.
 */
#include "terminal/terminal_accessible.h"

#include "core/emulation/terminal.h"
#include "core/text_decoder.h"
#include "terminal/terminal_view.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// While this is set, events go to it instead of to Qt, and a client counts as listening.
AccessibleEvents::Handler eventHandler = nullptr;

// The terminals that tell a client what comes; a client that starts listening
// takes what stands then as known.
std::vector<TerminalTextEvents*>& tellers() {
  // The pointers are not owned: each TerminalTextEvents adds itself when constructed and takes
  // itself out when destroyed.
  static std::vector<TerminalTextEvents*> all;
  return all;
}

void clientStarted() {
  for (TerminalTextEvents* teller : tellers()) teller->takeScreenAsTold();
}

struct ClientWatch : QAccessible::ActivationObserver {
  void accessibilityActiveChanged(bool active) override {
    // Only the switch to active matters; when the client goes, outputShown notices by itself that
    // no one listens.
    if (active) clientStarted();
  }
};

int widthOf(const Cell& cell) { return cell.half == CellHalf::Left ? 2 : 1; }

// Where a line of the screen's text ends: after its last character's cell.
int endColumn(std::span<const Cell> cells, const LineText& line) {
  // A line without text ends at column 0. One whose last character is a wide one at column 4 ends
  // at column 6.
  if (line.columns.empty()) return 0;
  const int last = line.columns.back();
  return last + widthOf(cells[static_cast<std::size_t>(last)]);
}

QAccessibleInterface* terminalFactory(const QString& className, QObject* object) {
  // The class name and the widget test together justify the static_cast below. For anything else
  // the null result leaves the object to Qt's other factories.
  if (className == QLatin1String("TerminalView") && object && object->isWidgetType())
    return new TerminalAccessible(static_cast<TerminalView*>(object));
  return nullptr;
}

std::int64_t cursorLine(const Terminal& terminal) {
  const Screen& screen = terminal.screen();
  return screen.firstLineNumber() + screen.history().size() + terminal.state().cursorRow();
}

}  // namespace

// --- the page ---

TerminalPage::TerminalPage(const Screen& screen, int top, int rows, std::optional<TextPosition> cursor)
    : firstLine_(screen.firstLineNumber() + top) {
  // A page can be shorter than asked for: rows past the last line are left out, and a top beyond
  // it gives an empty page.
  const int count = std::clamp(rows, 0, std::max(0, screen.lineCount() - top));
  for (int r = 0; r < count; ++r) {
    if (r > 0) text_.append(QLatin1Char('\n'));
    starts_.push_back(static_cast<int>(text_.size()));
    const std::span<const Cell> cells = screen.line(top + r);
    LineText line = lineText(cells);
    int end = endColumn(cells, line);
    // The cursor may stand to the right of the line's text. Blanks fill the gap so that the caret
    // has an offset of its own: with "$" in column 0 and the cursor in column 3, blanks are added
    // for columns 1 and 2, and the caret comes 3 characters after the line's start.
    if (cursor && cursor->line == firstLine_ + r) {
      for (; end < cursor->column; ++end) {
        line.text.append(QLatin1Char(' '));
        line.columns.push_back(end);
      }
    }
    text_.append(line.text);
    columns_.push_back(std::move(line.columns));
    ends_.push_back(end);
  }
  // This needs the finished tables, padding included, so it comes after the loop.
  if (cursor) caret_ = offsetOf(*cursor);
}

// Lines above the page give offset 0 and lines below it the end of the text, so a range reaching
// past the page is cut to it.
int TerminalPage::offsetOf(TextPosition position) const {
  if (starts_.empty() || position.line < firstLine_) return 0;
  if (position.line >= firstLine_ + rows()) return static_cast<int>(text_.size());
  const auto row = static_cast<std::size_t>(position.line - firstLine_);
  const std::vector<int>& columns = columns_[row];
  // Takes the first character that starts at or after the column. With characters at columns 0 and
  // 2, column 1 gives the second one; a column past them all gives the line's end.
  const auto at = std::lower_bound(columns.begin(), columns.end(), position.column) - columns.begin();
  return starts_[row] + static_cast<int>(at);
}

// Counts characters of the line where the other overload counts columns; the two differ once a
// line holds wide characters. The clamp keeps a position past the line's text from running into
// the next line.
int TerminalPage::offsetOf(std::int64_t line, int character) const {
  if (starts_.empty() || line < firstLine_) return 0;
  if (line >= firstLine_ + rows()) return static_cast<int>(text_.size());
  const auto row = static_cast<std::size_t>(line - firstLine_);
  return starts_[row] + std::clamp(character, 0, static_cast<int>(columns_[row].size()));
}

TextPosition TerminalPage::positionOf(int offset) const {
  if (starts_.empty()) return {firstLine_, 0};
  // The first start is 0 and the offset is raised to at least 0, so the search lands past the
  // first entry and the subtraction below cannot go negative.
  const auto next = std::upper_bound(starts_.begin(), starts_.end(), std::max(offset, 0));
  const auto row = static_cast<std::size_t>(next - starts_.begin() - 1);
  const std::vector<int>& columns = columns_[row];
  const auto character = static_cast<std::size_t>(std::max(offset, 0) - starts_[row]);
  // The offset of a line's newline has no character in the table, and gives the column after the
  // line's last cell. With starts 0 and 6 and five characters in the first row, offset 5 is that
  // case. Offsets beyond the whole text end up at the last row's end.
  const int column = character < columns.size() ? columns[character] : ends_[row];
  return {firstLine_ + static_cast<std::int64_t>(row), column};
}

// --- what the host wrote ---

ScreenLines ScreenLines::of(const Screen& screen) {
  // The lines are kept with their absolute number, so that they can be found again after they have
  // scrolled into the history.
  ScreenLines lines{.firstLine = screen.firstLineNumber() + screen.history().size(), .texts = {}};
  lines.texts.reserve(static_cast<std::size_t>(screen.rows()));
  for (int r = 0; r < screen.rows(); ++r) lines.texts.push_back(rowText(screen, r));
  return lines;
}

// Finds the first line that differs from what was kept and takes everything from the first
// differing character to the last line with text. Text further down that did not change is
// included too, as the result is one continuous piece.
Written writtenSince(const ScreenLines& before, const Screen& screen) {
  const std::int64_t base = screen.firstLineNumber();
  const auto textOf = [&](std::int64_t number) {
    return lineText(screen.line(static_cast<int>(number - base))).text;
  };
  Written written{
      .line = before.firstLine + static_cast<std::int64_t>(before.texts.size()), .character = 0, .text = {}};
  for (std::size_t i = 0; i < before.texts.size(); ++i) {
    const std::int64_t number = before.firstLine + static_cast<std::int64_t>(i);
    // A line older than the first the screen still holds cannot be read any more, so it is not
    // compared.
    if (number < base) continue;
    const QString now = textOf(number);
    const QString& then = before.texts[i];
    if (now == then) continue;
    // The end of either text also stops the comparison: "login: " that became "login: bob" differs
    // from character 7, and only "bob" is told.
    const auto common = std::mismatch(now.begin(), now.end(), then.begin(), then.end()).first - now.begin();
    written.line = number;
    written.character = static_cast<int>(common);
    break;
  }
  // Empty lines are dropped from the end only within the screen, where rows below the output are
  // merely unused. Empty lines that have scrolled into the history stay.
  const std::int64_t screenTop = base + screen.history().size();
  std::int64_t last = base + screen.lineCount() - 1;
  while (last >= screenTop && last >= written.line && textOf(last).isEmpty()) --last;
  for (std::int64_t number = std::max(written.line, base); number <= last; ++number) {
    if (number > written.line) written.text.append(QLatin1Char('\n'));
    const QString text = textOf(number);
    written.text.append(number == written.line ? text.mid(written.character) : text);
  }
  // Blanks and newlines alone are not worth a telling; the position is kept all the same.
  if (written.text.trimmed().isEmpty()) written.text.clear();
  return written;
}

namespace {

// The UTF-16 units of the character at `at`: two for a surrogate pair.
qsizetype characterLength(const QString& text, qsizetype at) {
  return text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

// Matches the start of the text with the keys typed, one telling for each character echoed, then
// tells the rest line by line with its newline. With "ls" and Enter typed and "ls", a newline and
// "file" written, the tellings are "l", "s", the newline and "file". Matched keys are removed from
// `typed`.
std::vector<Telling> tellingsOf(const Written& written, QString& typed, bool linesTogether) {
  std::vector<Telling> told;
  const QString& text = written.text;
  const qsizetype firstEnd = text.contains(u'\n') ? text.indexOf(u'\n') : text.size();
  qsizetype at = 0;
  while (at < firstEnd && !typed.isEmpty()) {
    const qsizetype length = characterLength(text, at);
    // Both sides are compared by whole characters, so a surrogate pair is never split between two
    // tellings.
    if (typed.left(length) != text.mid(at, length)) break;
    told.push_back({written.line, written.character + static_cast<int>(at), text.mid(at, length)});
    typed.remove(0, length);
    at += length;
  }
  if (!typed.isEmpty() && at == firstEnd && firstEnd < text.size() && typed.front() == u'\r') {
    // Enter's echo ends the line.
    typed.remove(0, 1);
  } else if (!typed.isEmpty() && at < text.size()) {
    // The host wrote something other than the keys, so the remaining ones are no longer expected.
    // When the text ends before the keys do, they stay for the echo still to come.
    typed.clear();
  }
  std::int64_t line = written.line;
  int character = written.character + static_cast<int>(at);
  while (at < text.size()) {
    const qsizetype end = text.indexOf(u'\n', at);
    // A stream's lines after the first go together: one telling to the end.
    const qsizetype next = end < 0 || (linesTogether && character == 0) ? text.size() : end + 1;
    told.push_back({line, character, text.mid(at, next - at)});
    at = next;
    ++line;
    character = 0;
  }
  return told;
}

// --- the accessible terminal ---

TerminalAccessible::TerminalAccessible(TerminalView* view) : QAccessibleWidget(view, QAccessible::Terminal) {}

// The cast holds because terminalFactory makes this object for a TerminalView only.
TerminalView* TerminalAccessible::view() const { return static_cast<TerminalView*>(widget()); }

QAccessible::State TerminalAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString TerminalAccessible::text(QAccessible::Text t) const {
  const QString own = QAccessibleWidget::text(t);
  // A name given to the widget takes precedence; this one stands in when there is none.
  if (t == QAccessible::Name && own.isEmpty()) return QStringLiteral("端末画面");
  return own;
}

void* TerminalAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Clients find the text methods only through this cast, which the base class knows nothing of.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

// The scroll bars are left out. The count, the access by index and the search all use this list,
// so their indices agree; the base class's indices would not.
std::vector<QAccessibleInterface*> TerminalAccessible::shownChildren() const {
  std::vector<QAccessibleInterface*> children;
  for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
    QAccessibleInterface* child = QAccessibleWidget::child(i);
    if (child && !qobject_cast<QScrollBar*>(child->object())) children.push_back(child);
  }
  return children;
}

int TerminalAccessible::childCount() const { return static_cast<int>(shownChildren().size()); }

QAccessibleInterface* TerminalAccessible::child(int index) const {
  const std::vector<QAccessibleInterface*> children = shownChildren();
  return index >= 0 && index < static_cast<int>(children.size()) ? children[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

int TerminalAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const std::vector<QAccessibleInterface*> children = shownChildren();
  const auto found = std::find(children.begin(), children.end(), child);
  return found == children.end() ? -1 : static_cast<int>(found - children.begin());
}

// While a client listens it gets the page of the last telling, even if the host has written since,
// so that the offsets it was sent still fit. Before the first telling, or with no client, it gets
// the screen as it stands.
const TerminalPage& TerminalAccessible::page() const {
  const auto* events = view()->findChild<TerminalTextEvents*>(QString(), Qt::FindDirectChildrenOnly);
  if (events && events->toldPage() && AccessibleEvents::listening()) return *events->toldPage();
  return livePage();
}

// Rebuilds the page only when its key has changed, as a client asks many small questions of the
// same page. Screen contents are not part of the key: shownCount stands for them, so without a
// TerminalTextEvents to count, the page is built anew each time. The next rebuild replaces the
// page behind the returned reference.
const TerminalPage& TerminalAccessible::livePage() const {
  const TerminalView* shown = view();
  const Terminal& terminal = shown->terminal();
  const auto* events = shown->findChild<TerminalTextEvents*>(QString(), Qt::FindDirectChildrenOnly);
  PageKey key{.shown = events ? events->shownCount() : 0,
              .top = shown->topLine(),
              .offset = shown->scrollOffset(),
              .cursor = std::nullopt};
  // Scrolled back, the page gets no cursor, and so no padding and no caret.
  if (shown->scrollOffset() == 0)
    key.cursor = TextPosition{cursorLine(terminal), terminal.state().cursorColumn()};
  if (!page_ || !events || !(key == pageKey_)) {
    page_.emplace(terminal.screen(), key.top, terminal.screen().rows(), key.cursor);
    pageKey_ = key;
  }
  return *page_;
}

void TerminalAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // The offsets have already been set to 0, which is what a caller gets when there is no such
  // selection.
  if (selectionIndex != 0 || selectionCount() == 0) return;
  const TerminalPage& shown = page();
  *startOffset = shown.offsetOf(view()->selection().start);
  *endOffset = shown.offsetOf(view()->selection().end);
}

int TerminalAccessible::selectionCount() const {
  const TextRange range = view()->selection();
  if (range.empty()) return 0;
  const TerminalPage& shown = page();
  // One shared line is enough. A selection that began above the page is then reported from offset
  // 0, by the clamping in offsetOf.
  return range.end.line >= shown.firstLine() && range.start.line < shown.firstLine() + shown.rows() ? 1 : 0;
}

void TerminalAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TerminalAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) view()->clearSelection();
}

void TerminalAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  const TerminalPage& shown = page();
  // A client may give the two ends in either order, while the range needs its start first.
  view()->setSelection(TextRange{shown.positionOf(std::min(startOffset, endOffset)),
                                 shown.positionOf(std::max(startOffset, endOffset))});
}

// Scrolled back, the cursor is off the page: the caret stands at the selection (a find's hit), else at the
// top.
int TerminalAccessible::cursorPosition() const {
  const TerminalPage& shown = page();
  if (view()->scrollOffset() == 0) return shown.caret();
  return selectionCount() > 0 ? shown.offsetOf(view()->selection().start) : 0;
}

// The host places the cursor; a screen reader's review moves only its own.
void TerminalAccessible::setCursorPosition(int) {}

QString TerminalAccessible::text(int startOffset, int endOffset) const {
  const QString whole = page().text();
  const qsizetype from = std::clamp<qsizetype>(startOffset, 0, whole.size());
  // A negative end means the end of the text. An end before the start is raised to the start and
  // gives an empty string.
  const qsizetype to = endOffset < 0 ? whole.size() : std::clamp<qsizetype>(endOffset, from, whole.size());
  return whole.mid(from, to - from);
}

int TerminalAccessible::characterCount() const { return static_cast<int>(page().text().size()); }

QRect TerminalAccessible::characterRect(int offset) const {
  const TerminalView* shown = view();
  const TerminalPage& onPage = page();
  const TextPosition at = onPage.positionOf(offset);
  const int row = static_cast<int>(at.line - onPage.firstLine());
  const Screen& screen = shown->terminal().screen();
  const std::span<const Cell> cells = screen.line(shown->topLine() + row);
  // At a line's end the column may lie past the last cell; the width is then taken as one cell.
  const int width =
      at.column < static_cast<int>(cells.size()) ? widthOf(cells[static_cast<std::size_t>(at.column)]) : 1;
  const QRect local = shown->cellRect(row, at.column, width);
  return {shown->mapToGlobal(local.topLeft()), local.size()};
}

int TerminalAccessible::offsetAtPoint(const QPoint& point) const {
  return page().offsetOf(view()->positionAt(view()->mapFromGlobal(point)));
}

// The text is the page the view shows: nothing of it lies out of sight.
void TerminalAccessible::scrollToSubstring(int, int) {}

// The whole text is reported as a single run without attributes, so a client walking the runs is
// done after one step.
QString TerminalAccessible::attributes(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

// --- events for a listening screen reader ---

void AccessibleEvents::takeEvents(Handler handler) {
  eventHandler = handler;
  // Takes the screens as told first, so that the handler hears only what is written from now on.
  if (handler) clientStarted();
}

bool AccessibleEvents::listening() { return eventHandler != nullptr || QAccessible::isActive(); }

void AccessibleEvents::send(QAccessibleEvent& event) {
  // The handler takes the event in place of Qt, not in addition to it.
  if (eventHandler) return eventHandler(&event);
  QAccessible::updateAccessibility(&event);
}

// Takes the screen at this moment as told, so that the first telling holds only later output. The
// factory and the activation observer serve the whole process and are installed once, with the
// first object; the static initialisers see to that.
TerminalTextEvents::TerminalTextEvents(TerminalView* view)
    : QObject(view),
      view_(view),
      quiet_(view->clock()),
      told_(ScreenLines::of(view->terminal().screen())),
      cursorLine_(cursorLine(view->terminal())) {
  static const bool factoryInstalled = (QAccessible::installFactory(&terminalFactory), true);
  Q_UNUSED(factoryInstalled);
  static ClientWatch watch;
  static const bool watching = (QAccessible::installActivationObserver(&watch), true);
  Q_UNUSED(watching);
  tellers().push_back(this);
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  // The quiet time has passed, so the line being written is told as well, complete or not.
  connect(&quiet_, &ClockTimer::timeout, this, [this] { flush(true); });
  connect(view, &TerminalView::outputShown, this, &TerminalTextEvents::outputShown);
  connect(view, &TerminalView::typed, this, &TerminalTextEvents::typed);
  view->installEventFilter(this);
  connect(view, &TerminalView::pageMoved, this, &TerminalTextEvents::pageMoved);
  connect(view, &TerminalView::selectionChanged, this, &TerminalTextEvents::selectionChanged);
}

TerminalTextEvents::~TerminalTextEvents() { std::erase(tellers(), this); }

// Moves the baseline to the present screen. A telling still waiting is dropped, and without a told
// page the queries go to the live one until the next flush.
void TerminalTextEvents::takeScreenAsTold() {
  quiet_.stop();
  told_ = ScreenLines::of(view_->terminal().screen());
  cursorLine_ = cursorLine(view_->terminal());
  toldPage_.reset();
  stale_ = false;
}

void TerminalTextEvents::outputShown() {
  // Counted even with no client listening, since livePage relies on the count to notice that its
  // page is out of date.
  ++shownCount_;
  if (!AccessibleEvents::listening()) {
    // The kept lines are out of date from here on; the next flush sees this and takes the screen
    // over without telling it.
    stale_ = true;
    return;
  }
  // A line the cursor left is complete: it is told at once, with the lines
  // completed since the last telling no more often than the quiet's length,
  // which is as fast as a reader can take them; the line being written waits
  // for a quiet moment, so it is told whole. The echo of typing is told as it
  // comes, as each key's is.
  const bool lineDone = cursorLine(view_->terminal()) != cursorLine_;
  if (!typed_.isEmpty()) {
    flush(true);
  } else if (lineDone && view_->clock().elapsedMs() - flushedAt_ >= kQuietMs) {
    flush(false);
  } else {
    quiet_.start();
  }
}

// Tells what was written since the last flush. The new baseline, the told page and its text are
// all in place before the first event goes out, because a client may ask for the text while it
// handles the event.
void TerminalTextEvents::flush(bool cursorLineToo) {
  quiet_.stop();
  flushedAt_ = view_->clock().elapsedMs();
  const Terminal& emulation = view_->terminal();
  const Screen& screen = emulation.screen();
  cursorLine_ = cursorLine(emulation);
  // What came while no client listened is not news to one that starts now.
  Written written = stale_ ? Written{} : writtenSince(told_, screen);
  ScreenLines now = ScreenLines::of(screen);
  const std::int64_t lastWritten = written.line + written.text.count(u'\n');
  // A stream's lines are told together, to the cursor's: a reader that keeps
  // up with the tellings reads them from the page as told, whole and once.
  const bool stream = lastWritten - written.line >= kLinesAlone;
  if (!stream && !cursorLineToo && !written.text.isEmpty() && lastWritten == cursorLine_) {
    // The cursor's line keeps what was told of it, and the rest comes after the quiet.
    const qsizetype cut = written.text.lastIndexOf(u'\n');
    const auto row = static_cast<std::size_t>(cursorLine_ - now.firstLine);
    // The baseline must hold only what has been told, or the held-back rest would never show up as
    // a difference. If "ab" was told and the line is now "abcd", "ab" is kept and the next flush
    // finds "cd". When the written text reached this line from an earlier one, nothing of it
    // counts as told.
    if (row < now.texts.size()) now.texts[row] = cut < 0 ? now.texts[row].left(written.character) : QString();
    written.text = cut < 0 ? QString() : written.text.left(cut + 1);
    quiet_.start();
  }
  told_ = std::move(now);
  stale_ = false;
  auto* terminal = static_cast<TerminalAccessible*>(QAccessible::queryAccessibleInterface(view_));
  // Taken from the live page, as page() would return the one of the previous telling.
  toldPage_ = terminal->livePage();
  const TerminalPage& page = *toldPage_;
  shownText_ = page.text();
  // Counts lines begun as well as lines ended: one newline with text after it makes two, text
  // ending in its newline makes one.
  if (!written.text.isEmpty() && !view_->hasFocus())
    missedLines_ += static_cast<int>(written.text.count(u'\n')) + (written.text.endsWith(u'\n') ? 0 : 1);
  for (const Telling& telling : tellingsOf(written, typed_, stream)) {
    // The offset is looked up in the told page, which is the one the client reads from; a line
    // above that page gives offset 0.
    QAccessibleTextInsertEvent inserted(view_, page.offsetOf(telling.line, telling.character), telling.text);
    AccessibleEvents::send(inserted);
  }
  // Sent even when no text was, as the host may have moved only the cursor.
  QAccessibleTextCursorEvent caret(view_, page.caret());
  AccessibleEvents::send(caret);
}

void TerminalTextEvents::typed(const QByteArray& bytes) {
  if (!AccessibleEvents::listening()) return;
  const QString text = makeTextDecoder(view_->terminal().state().callText().encoding)->decode(bytes);
  // Keys the host answers in its own way (arrows, Backspace, Escape) end the matching of the echo.
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\r' || c.isPrint(); });
  // Keys gather here until output arrives to match them. A host that echoes nothing may leave them
  // waiting, so only the latest kTypedKept units are kept.
  typed_ = plain ? (typed_ + text).right(kTypedKept) : QString();
}

bool TerminalTextEvents::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::FocusIn && missedLines_ > 0) {
    // The count is cleared before the signal goes out, so lines are announced once only. The event
    // itself goes on to the view as usual.
    const int lines = std::exchange(missedLines_, 0);
    Q_EMIT missedWhileAway(lines);
  }
  return QObject::eventFilter(watched, event);
}

void TerminalTextEvents::pageMoved() {
  // Makes the next livePage call build its page anew.
  ++shownCount_;
  if (!AccessibleEvents::listening()) return;
  auto* terminal = static_cast<TerminalAccessible*>(QAccessible::queryAccessibleInterface(view_));
  toldPage_ = terminal->livePage();
  const QString& text = toldPage_->text();
  // Compared with the text last given to the client: a move that leaves the same text on the page
  // causes no event.
  if (text == shownText_) return;
  // The page is announced as replaced from offset 0, old text for new, as nothing was written that
  // could be told as an insertion.
  QAccessibleTextUpdateEvent updated(view_, 0, shownText_, text);
  AccessibleEvents::send(updated);
  shownText_ = text;
}

void TerminalTextEvents::selectionChanged() {
  if (!AccessibleEvents::listening()) return;
  auto* terminal = static_cast<TerminalAccessible*>(QAccessible::queryAccessibleInterface(view_));
  int start = -1;
  int end = -1;
  // Without a selection on the page, both ends stay at -1; selection() itself would have given 0
  // and 0, which is a place in the text.
  if (terminal->selectionCount() > 0) terminal->selection(0, &start, &end);
  QAccessibleTextSelectionEvent selected(view_, start, end);
  AccessibleEvents::send(selected);
}
