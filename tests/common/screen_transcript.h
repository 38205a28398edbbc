#pragma once

// Golden transcripts of the terminal (tests/data/terminal/README.md): what a
// host sends, cut into reads, and the screens it must leave on the way; read
// by the transcript test, written by tools/transcript from a captured session.

#include "core/emulation/terminal.h"
#include "core/emulation/terminal_profile.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace transcript {

struct Read {
  QByteArray bytes;
  // The screen (its file's base name) that must stand once these bytes are in; empty for none.
  QString expect;
};

struct Bytes {
  int rows = 24;
  int columns = 80;
  TerminalProfile profile;
  CallText callText;
  QList<Read> reads{Read{}};
  QString error;
};

Bytes parseBytes(const QString& content);

// The screen a transcript expects, as far as it says.
struct Expected {
  std::optional<QString> size;    // "ROWSxCOLUMNS"
  std::optional<QString> cursor;  // "ROW,COLUMN" from 1
  std::optional<QByteArray> replies;
  std::optional<QString> title;
  struct Cells {
    int row = 0;
    int first = 0;
    int last = 0;
    QString pen;
  };
  QList<Cells> cells;
  // The cells named are all that differ from the default pen.
  bool onlyThoseCells = false;
  QStringList rows;
  QString error;
};

Expected parseScreen(const QString& content);

// The differences between the terminal (and the replies since the last
// screen) and what is expected, one per line; empty when it matches.
QString compare(const Expected& expected, const Terminal& terminal, const QByteArray& replies,
                const std::optional<QString>& title);

// A cell's pen in words: "fg=i1+ bg=#102030 bold underline", "plain" for the default.
QString describePen(const Cell& cell);
// Bytes as a transcript writes them: printable ASCII as it is, the rest escaped.
QString escape(const QByteArray& bytes);
// The .screen text of the terminal as it stands, every pen named.
QString writeScreen(const Terminal& terminal, const QByteArray& replies, const std::optional<QString>& title);
// The header line of a .bytes file for a terminal of this size, profile and call text.
QString writeHeader(int rows, int columns, const TerminalProfile& profile, const CallText& callText);

}  // namespace transcript
