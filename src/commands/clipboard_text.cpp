#include "commands/clipboard_text.h"

QString clipboardLinesForHost(const QString& text) {
  QString lines;
  lines.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;
    lines += c == u'\n' ? QChar(u'\r') : c;
  }
  return lines;
}
