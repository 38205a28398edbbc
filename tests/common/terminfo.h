/*
 * Runs infocmp for one terminal type and turns its listing into a table from capability name to
 * raw bytes. Each string capability is cut at its first equals sign and decoded character by
 * character, while parameter codes such as %p1%d pass through unchanged. `problem` is written only
 * on failure, so it must point to a string.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>

// A terminal type's string capabilities as the system's terminfo has them
// (ncurses' `infocmp -1 -x`, extended names included), escapes resolved to
// the bytes they stand for. Empty, with `problem` saying why, when infocmp
// cannot tell.
inline QHash<QString, QByteArray> terminfoStrings(const QString& type, QString* problem) {
  QProcess infocmp;
  infocmp.start(QStringLiteral("infocmp"), {QStringLiteral("-1"), QStringLiteral("-x"), type});
  // The wait also returns false when infocmp could not be started, so a system without it ends
  // here.
  if (!infocmp.waitForFinished(30'000) || infocmp.exitStatus() != QProcess::NormalExit ||
      infocmp.exitCode() != 0) {
    *problem = QStringLiteral("infocmp %1 did not answer: %2 %3")
                   .arg(type, infocmp.errorString(), QString::fromLocal8Bit(infocmp.readAllStandardError()));
    return {};
  }
  QHash<QString, QByteArray> strings;
  for (QByteArray line : infocmp.readAllStandardOutput().split('\n')) {
    line = line.trimmed();
    const qsizetype equals = line.indexOf('=');
    // Flags, and numbers such as cols#80, have no equals sign and are skipped.
    if (!line.endsWith(',') || equals < 0 || line.startsWith('#')) continue;
    // Leaves out the equals sign and the closing comma: el=\E[K, is 8 long with the sign at 2, so
    // 4 characters stay.
    const QByteArray written = line.mid(equals + 1, line.size() - equals - 2);
    QByteArray value;
    for (qsizetype i = 0; i < written.size(); ++i) {
      const char c = written.at(i);
      if (c == '^' && i + 1 < written.size()) {
        const char next = written.at(++i);
        // ^H gives 0x48 & 0x1f = 0x08; ^? needs its own case, as the mask would make it 0x1f.
        value += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
      } else if (c == '\\' && i + 1 < written.size()) {
        const char next = written.at(++i);
        static const QHash<char, char> kNamed{{'E', '\x1b'}, {'e', '\x1b'}, {'n', '\n'}, {'r', '\r'},
                                              {'t', '\t'},   {'b', '\b'},   {'f', '\f'}, {'s', ' '}};
        if (kNamed.contains(next)) {
          value += kNamed.value(next);
        } else if (next >= '0' && next <= '7') {
          // Three octal digits, so \033 gives 27; i is on the first digit and must end on the
          // third, which the loop then steps past.
          value += static_cast<char>(written.mid(i, 3).toInt(nullptr, 8));
          i += 2;
        } else {
          value += next;
        }
      } else {
        value += c;
      }
    }
    strings.insert(QString::fromLatin1(line.left(equals)), value);
  }
  return strings;
}
