/*
 * Reads transcript text in two forms, the bytes a call sends and the screen expected afterwards,
 * and checks a Terminal against the second or writes its state out in that notation. Both parsers
 * go on after a mistake and leave a message in the error field, so a caller must look there before
 * using the result. Pens are compared as text, which ties the parsed cell lines to the exact
 * wording of describePen. Rows and columns count from 1 in the text and from 0 in Screen.
 */
#include "common/screen_transcript.h"

#include "core/emulation/screen_text.h"
#include "core/text_decoder.h"

#include <array>
#include <utility>

namespace transcript {

namespace {

// The order here is the order of the words in describePen's output, and pens are compared as
// strings: for a cell with both attributes "bold underline" matches and "underline bold" does not.
constexpr std::array<std::pair<std::uint16_t, const char*>, 12> kAttributeNames{{
    {kBold, "bold"},
    {kDim, "dim"},
    {kItalic, "italic"},
    {kUnderline, "underline"},
    {kDoubleUnderline, "double-underline"},
    {kCurlyUnderline, "curly-underline"},
    {kDottedUnderline, "dotted-underline"},
    {kDashedUnderline, "dashed-underline"},
    {kBlink, "blink"},
    {kReverse, "reverse"},
    {kConcealed, "concealed"},
    {kStrike, "strike"},
}};

// Indexed colour 1 gives "i1", or "i1+" with the bright-with-bold flag; direct colour 0x00FF80
// gives "#00ff80", padded so that leading zeros stay.
QString colourName(Colour c) {
  if (c == kDefaultColour) return QStringLiteral("default");
  switch (c & kColourKind) {
    case kIndexedColour:
      return QStringLiteral("i%1%2").arg(c & 0xFF).arg((c & kBrightWithBold) != 0 ? QStringLiteral("+")
                                                                                  : QString());
    case kDirectColour:
      return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    default:
      return QStringLiteral("p%1").arg(c);
  }
}

// The escapes of a .bytes line: text between them goes to `literal`, each
// escaped byte to `byte`, and \| (what follows arrives in a read of its own) to `cut`.
template <typename Literal, typename Byte, typename Cut>
void unescape(QStringView line, Literal literal, Byte byte, Cut cut, QString* error) {
  // Plain characters are gathered so that `literal` gets a whole run at once; flushing before each
  // escape and at the end keeps text and bytes in their written order.
  QString text;
  auto flush = [&] {
    if (!text.isEmpty()) literal(text);
    text.clear();
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    // A backslash that ends the line has nothing to escape and counts as text.
    if (line.at(i) != u'\\' || i + 1 == line.size()) {
      text += line.at(i);
      continue;
    }
    const QChar e = line.at(++i);
    flush();
    if (e == u'x') {
      bool ok = false;
      // Takes up to two hex digits: \x1b gives the byte 0x1B, and `i` then moves past both. A bad
      // pair still passes a zero byte on, with the error set.
      byte(static_cast<char>(line.mid(i + 1, 2).toInt(&ok, 16)));
      if (!ok) *error = QStringLiteral("bad \\x escape in: ") + line.toString();
      i += 2;
    } else if (e == u'|') {
      cut();
    } else {
      const QString from = QStringLiteral("ernt\\");
      const char to[] = "\x1b\r\n\t\\";
      // The position in `from` selects the byte in `to`: n is at 2, the line feed. An unknown
      // letter sets the error and yields index 4, a backslash, in its place.
      const qsizetype k = from.indexOf(e);
      if (k < 0) *error = QStringLiteral("unknown escape \\") + e;
      byte(to[k < 0 ? 4 : k]);
    }
  }
  flush();
}

QByteArray unescapeBytes(QStringView text, QString* error) {
  QByteArray bytes;
  // Replies form a single byte string, so a cut is an error here and not a new read.
  unescape(
      text, [&bytes](const QString& t) { bytes += t.toLatin1(); }, [&bytes](char b) { bytes += b; },
      [error] { *error = QStringLiteral("a reply cannot be cut"); }, error);
  return bytes;
}

}  // namespace

// Text goes to the last entry of `reads`, so Bytes has to start with one entry there. The line
// breaks of the content add nothing to the bytes; a transcript spells them out as \r\n. The
// encoding is looked up as each line is read, so @terminal belongs before the text it governs.
Bytes parseBytes(const QString& content) {
  Bytes t;
  for (const QString& line : content.split(u'\n')) {
    if (line.startsWith(u'#')) continue;
    if (line.startsWith(QStringLiteral("@size "))) {
      const QStringList size = line.mid(6).split(u'x');
      t.rows = size.value(0).toInt();
      t.columns = size.value(1).toInt();
      continue;
    }
    if (line.startsWith(QStringLiteral("@terminal "))) {
      const QStringList words = line.mid(10).split(u' ', Qt::SkipEmptyParts);
      // A kind other than xterm is taken as Service without an error, whereas an unknown encoding
      // is reported and replaced by Cp932.
      t.profile.kind = words.value(0) == u"xterm" ? TerminalKind::Xterm : TerminalKind::Service;
      const std::optional<TextEncoding> encoding = textEncodingNamed(words.value(1));
      if (!encoding) t.error = QStringLiteral("unknown encoding in: ") + line;
      t.callText = {encoding.value_or(TextEncoding::Cp932), words.contains(QStringLiteral("wide"))};
      continue;
    }
    if (line.startsWith(QStringLiteral("@expect "))) {
      // The expectation belongs to the read gathered so far; what follows goes into a new one,
      // which stays empty if nothing does.
      t.reads.last().expect = line.mid(8).trimmed();
      t.reads.append(Read{});
      continue;
    }
    unescape(
        line,
        [&t](const QString& text) {
          bool ok = true;
          t.reads.last().bytes += encodeText(t.callText.encoding, text, &ok);
          if (!ok) t.error = QStringLiteral("not in the call's encoding: ") + text;
        },
        [&t](char b) { t.reads.last().bytes += b; }, [&t] { t.reads.append(Read{}); }, &t.error);
  }
  return t;
}

// Directives are read until the first line that is none of them; from there on every line is a
// screen row, even one that starts with "@cell ".
Expected parseScreen(const QString& content) {
  Expected e;
  QStringList lines = content.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  qsizetype i = 0;
  for (; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(QStringLiteral("@size "))) {
      e.size = line.mid(6).trimmed();
    } else if (line.startsWith(QStringLiteral("@cursor "))) {
      e.cursor = line.mid(8).trimmed();
    } else if (line.startsWith(QStringLiteral("@replies "))) {
      e.replies = unescapeBytes(QStringView(line).mid(9), &e.error);
    } else if (line.startsWith(QStringLiteral("@title "))) {
      e.title = line.mid(7);
    } else if (line == QStringLiteral("@cells")) {
      e.onlyThoseCells = true;
    } else if (line.startsWith(QStringLiteral("@cell "))) {
      // In "@cell 2,5-8 bold" the space is at 11, so the position is "2,5-8": row 2, first 5, last
      // 8, pen "bold". A lone column is both first and last element of the split, so it becomes a
      // range of one.
      const qsizetype space = line.indexOf(u' ', 6);
      const QStringList at = line.mid(6, space - 6).split(u',');
      const QStringList columns = at.value(1).split(u'-');
      Expected::Cells cells{at.value(0).toInt(), columns.value(0).toInt(),
                            columns.value(columns.size() - 1).toInt(), line.mid(space + 1)};
      if (space < 0 || cells.row < 1 || cells.first < 1 || cells.last < cells.first)
        e.error = QStringLiteral("bad cell line: ") + line;
      e.cells.append(cells);
    } else {
      break;
    }
  }
  e.rows = lines.mid(i);
  return e;
}

// Gathers every difference, one to a line; an empty result means a match. Size, cursor, replies
// and title count only if the expectation sets them, but rows are compared always. Cells must have
// rows and columns of 1 or more, the range parseScreen checks, since they are used here as indexes
// less one.
QString compare(const Expected& expected, const Terminal& terminal, const QByteArray& replies,
                const std::optional<QString>& title) {
  const Screen& screen = terminal.screen();
  QStringList faults;
  const QString size = QStringLiteral("%1x%2").arg(screen.rows()).arg(screen.columns());
  if (expected.size && size != *expected.size)
    faults << QStringLiteral("a screen of %1, not %2").arg(size, *expected.size);
  if (expected.cursor) {
    const QString cursor = QStringLiteral("%1,%2")
                               .arg(terminal.state().cursorRow() + 1)
                               .arg(terminal.state().cursorColumn() + 1);
    if (cursor != *expected.cursor)
      faults << QStringLiteral("cursor at %1, not %2").arg(cursor, *expected.cursor);
  }
  if (expected.replies && replies != *expected.replies)
    faults << QStringLiteral("replies %1, not %2").arg(escape(replies), escape(*expected.replies));
  if (expected.title && title.value_or(QString()) != *expected.title)
    faults << QStringLiteral("title \"%1\", not \"%2\"").arg(title.value_or(QString()), *expected.title);
  if (expected.rows.size() > screen.rows())
    faults << QStringLiteral("more rows expected than the screen has");
  for (int r = 0; r < screen.rows(); ++r) {
    const QString shown = rowText(screen, r);
    // A row the expectation leaves out reads as empty, so the screen must show nothing there.
    const QString wanted = expected.rows.value(r);
    if (shown != wanted) faults << QStringLiteral("row %1: \"%2\", not \"%3\"").arg(r + 1).arg(shown, wanted);
  }
  std::vector<std::vector<bool>> named(static_cast<std::size_t>(screen.rows()),
                                       std::vector<bool>(static_cast<std::size_t>(screen.columns())));
  for (const Expected::Cells& cells : expected.cells) {
    for (int c = cells.first; c <= cells.last; ++c) {
      if (cells.row > screen.rows() || c > screen.columns()) {
        faults << QStringLiteral("cell %1,%2 is off the screen").arg(cells.row).arg(c);
        continue;
      }
      // Marked before its pen is compared, so a cell with the wrong pen is not reported a second
      // time by the @cells check below.
      named[static_cast<std::size_t>(cells.row - 1)][static_cast<std::size_t>(c - 1)] = true;
      const QString pen = describePen(screen.row(cells.row - 1)[c - 1]);
      if (pen != cells.pen)
        faults << QStringLiteral("cell %1,%2: %3, not %4").arg(cells.row).arg(c).arg(pen, cells.pen);
    }
  }
  if (expected.onlyThoseCells) {
    for (int r = 0; r < screen.rows(); ++r) {
      for (int c = 0; c < screen.columns(); ++c) {
        const QString pen = describePen(screen.row(r)[c]);
        if (!named[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] && pen != u"plain")
          faults << QStringLiteral("cell %1,%2: %3, not plain").arg(r + 1).arg(c + 1).arg(pen);
      }
    }
  }
  return faults.join(u'\n');
}

// Default colours are left out, so bold text in indexed colour 1 reads "fg=i1 bold". The word
// "plain" stands for a cell with nothing to name, and compare and writeScreen both test for it.
QString describePen(const Cell& cell) {
  QStringList words;
  if (cell.fg != kDefaultColour) words << QStringLiteral("fg=") + colourName(cell.fg);
  if (cell.bg != kDefaultColour) words << QStringLiteral("bg=") + colourName(cell.bg);
  for (const auto& [bit, name] : kAttributeNames)
    if ((cell.attributes & bit) != 0) words << QString::fromLatin1(name);
  return words.isEmpty() ? QStringLiteral("plain") : words.join(u' ');
}

QString escape(const QByteArray& bytes) {
  QString text;
  for (const char b : bytes) {
    // Where char is signed, a byte such as 0x9B would be negative; as unsigned it falls to the
    // default case and is written \x9b.
    const auto c = static_cast<unsigned char>(b);
    switch (c) {
      case 0x1B:
        text += QStringLiteral("\\e");
        break;
      case '\r':
        text += QStringLiteral("\\r");
        break;
      case '\n':
        text += QStringLiteral("\\n");
        break;
      case '\t':
        text += QStringLiteral("\\t");
        break;
      case '\\':
        text += QStringLiteral("\\\\");
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          text += QLatin1Char(static_cast<char>(c));
        } else {
          text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
        break;
    }
  }
  return text;
}

// Always writes @cells, so a comparison with the result also demands that the cells not named are
// plain. Empty replies and an absent title get no line and are then not compared.
QString writeScreen(const Terminal& terminal, const QByteArray& replies,
                    const std::optional<QString>& title) {
  const Screen& screen = terminal.screen();
  QStringList lines;
  lines << QStringLiteral("@size %1x%2").arg(screen.rows()).arg(screen.columns());
  lines << QStringLiteral("@cursor %1,%2")
               .arg(terminal.state().cursorRow() + 1)
               .arg(terminal.state().cursorColumn() + 1);
  if (!replies.isEmpty()) lines << QStringLiteral("@replies ") + escape(replies);
  if (title) lines << QStringLiteral("@title ") + *title;
  lines << QStringLiteral("@cells");
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.columns();) {
      const QString pen = describePen(screen.row(r)[c]);
      // `end` is one past the run counted from 0, which is also its last column counted from 1:
      // indexes 4 to 7 give end 8 and the text "5-8".
      int end = c + 1;
      while (end < screen.columns() && describePen(screen.row(r)[end]) == pen) ++end;
      if (pen != u"plain") {
        const QString columns =
            end - c == 1 ? QString::number(c + 1) : QStringLiteral("%1-%2").arg(c + 1).arg(end);
        lines << QStringLiteral("@cell %1,%2 %3").arg(r + 1).arg(columns, pen);
      }
      c = end;
    }
  }
  QStringList rows;
  for (int r = 0; r < screen.rows(); ++r) rows << rowText(screen, r);
  while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
  lines += rows;
  return lines.join(u'\n') + u'\n';
}

// Writes the two directives parseBytes takes its size, profile and call text from; " wide" brings
// its own space, so nothing trails the encoding without it.
QString writeHeader(int rows, int columns, const TerminalProfile& profile, const CallText& callText) {
  return QStringLiteral("@size %1x%2\n@terminal %3 %4%5\n")
      .arg(rows)
      .arg(columns)
      .arg(profile.xterm() ? QStringLiteral("xterm") : QStringLiteral("service"),
           textEncodingName(callText.encoding), callText.ambiguousWide ? QStringLiteral(" wide") : QString());
}

}  // namespace transcript
