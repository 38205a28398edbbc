/*
 * Turns a readable fixture text into the raw bytes of a communication log, and writes such bytes
 * to a file. Plain text is collected and encoded in the current encoding, while backslash escapes
 * add single bytes directly. Line breaks of the fixture itself are dropped, so a log's CR and LF
 * must be written as \r and \n.
 */
#pragma once

#include "core/text_decoder.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A communication log fixture of tests/data/login/ as the log's bytes (see its README.md).
inline QByteArray logFixture(const QString& name) {
  QFile file(QStringLiteral(QUORRIN_TEST_DATA "/login/") + name + QStringLiteral(".txt"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no log fixture %s", qPrintable(name));
  const QString content = QString::fromUtf8(file.readAll());
  TextEncoding encoding = TextEncoding::Utf8;
  QByteArray bytes;
  for (const QString& line : content.split(u'\n')) {
    // A log line that begins with # has to be written with \x23.
    if (line.startsWith(u'#')) continue;
    if (line.startsWith(QStringLiteral("@encoding "))) {
      // Holds for the lines that follow, until the next @encoding; an unknown name falls back to
      // UTF-8.
      encoding = textEncodingNamed(line.mid(10).trimmed()).value_or(TextEncoding::Utf8);
      continue;
    }
    QString literal;
    const auto flush = [&] {
      bool ok = true;
      bytes += encodeText(encoding, literal, &ok);
      if (!ok) qFatal("%s: not in its encoding: %s", qPrintable(name), qPrintable(literal));
      literal.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
      if (line.at(i) != u'\\' || i + 1 == line.size()) {
        literal += line.at(i);
        continue;
      }
      // Text before the escape must be encoded first, or its bytes would land after the escape's.
      flush();
      const QChar e = line.at(++i);
      if (e == u'x') {
        bytes += static_cast<char>(line.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
        continue;
      }
      const qsizetype k = QStringLiteral("rnet\\").indexOf(e);
      if (k < 0) qFatal("%s: unknown escape \\%c", qPrintable(name), e.toLatin1());
      // Both strings run in parallel: e is at index 2, giving 1b.
      bytes += "\r\n\x1b\t\\"[k];
    }
    flush();
  }
  return bytes;
}

inline bool writeLog(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
