#include "directory/dial_text.h"

QString kindText(const DirectoryEntry& entry) {
  const NetTarget& target = entry.target;
  QString kind = target.ssh ? QStringLiteral("ssh") : telnetKindText(target.telnet);
  if (target.encoding) kind += QStringLiteral(" / ") + textEncodingName(*target.encoding).toUpper();
  if (!entry.unknownOptions.isEmpty())
    kind += QStringLiteral("（わからないオプション %1）").arg(unknownOptionsWritten(entry));
  return kind;
}

QString unknownOptionsWritten(const DirectoryEntry& entry) {
  QString written;
  for (const QString& option : entry.unknownOptions) written += u',' + option;
  return written;
}

QString telnetKindText(NetTarget::Telnet telnet) {
  switch (telnet) {
    case NetTarget::Telnet::On:
      return QStringLiteral("telnet");
    case NetTarget::Telnet::Off:
      return QStringLiteral("raw");
    case NetTarget::Telnet::Auto:
      break;
  }
  return QStringLiteral("自動");
}

QString dialText(const DirectoryEntry& entry) {
  if (!entry.number.isEmpty()) {
    // A number written into the file by hand may hold more than a number;
    // the phone book counts its digits alone, and only the characters a
    // number is written with reach the modem, never a dial modifier or a command.
    QString number;
    for (const QChar c : entry.number) {
      if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'(' || c == u')' || c == u' ') number += c;
    }
    return QStringLiteral("ATDT") + number;
  }
  QString unknown = unknownOptionsWritten(entry);
  for (QChar& c : unknown) {
    const bool optionCharacter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                 (c >= u'0' && c <= u'9') || QStringView(u",=._+-").contains(c);
    if (!optionCharacter) c = u'?';
  }
  return QStringLiteral("ATDT") + formatAddress(entry.target) + formatTargetOptions(entry.target) + unknown;
}
