/*
 * Turns dial strings and phone book lines into call targets, and targets back into text. Addresses
 * from either source go through readBookTarget(), which takes the part before the first comma as
 * an SSH address or a host with port and passes the rest to applyOptions(). Options not understood
 * travel along with the result, so that parseDialString() and PhoneBook::parse() can withhold the
 * target yet still name them. A number is reduced to its digits both when the book is parsed and
 * when it is dialled, which is what lets the two meet.
 */
#include "netmodem/phone_book.h"

#include "core/cp932.h"
#include "core/regular_file.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qint64 kLargestPhoneBook = 1024 * 1024;

// "03-1234" in the book and "(03) 1234" when dialled both become 031234, the key of the entries.
QByteArray digitsOf(const QByteArray& text) {
  QByteArray digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool validPort(const QString& text, quint16* port) {
  // Five digits at most keep toInt() from overflowing; the range check then refuses 0 and 65536.
  // *port is written only on success, so a caller's default survives a failure.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!digits.match(text).hasMatch()) return false;
  const int value = text.toInt();
  if (value < 1 || value > 65535) return false;
  *port = static_cast<quint16>(value);
  return true;
}

// The options after a phone book entry's host; those it does not understand
// are handed back as written.
QStringList applyOptions(const QStringList& options, NetTarget& target) {
  static const QRegularExpression terminalType(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,39}$"));
  QStringList unknown;
  for (const QString& raw : options) {
    const QString option = raw.trimmed().toLower();
    // For an SSH target this test and the one for "raw" fail, so neither word changes
    // target.telnet.
    if (option == QStringLiteral("telnet") && !target.ssh) {
      target.telnet = NetTarget::Telnet::On;
    } else if (option == QStringLiteral("raw") && !target.ssh) {
      target.telnet = NetTarget::Telnet::Off;
    } else if (option == QStringLiteral("fast")) {
      target.fast = true;
    } else if (option == QStringLiteral("wide")) {
      target.ambiguousWide = true;
    } else if (option == QStringLiteral("bs")) {
      target.backspaceSendsDelete = false;
    } else if (option == QStringLiteral("bplus")) {
      target.bplus = true;
    } else if (const std::optional<TextEncoding> encoding = textEncodingNamed(option)) {
      target.encoding = encoding;
    } else if (const std::optional<KeepAliveRules> alive = option.startsWith(QStringLiteral("alive="))
                                                               ? parseKeepAlive(option.mid(6))
                                                               : std::nullopt) {
      target.keepAlive = *alive;
    } else if (const QString type = raw.trimmed().mid(5);
               option.startsWith(QStringLiteral("term=")) && terminalType.match(type).hasMatch()) {
      // Cut from the text as written, not from the lowered copy, so "term=VT100" keeps its
      // capitals.
      target.terminalType = type;
    } else {
      unknown.append(raw.trimmed());
    }
  }
  // A raw call tells the host nothing: a terminal type there is not understood.
  if (target.telnet == NetTarget::Telnet::Off && !target.terminalType.isEmpty()) {
    // Done after the loop so that the order of the options does not matter: "term=vt100,raw" and
    // "raw,term=vt100" both end here.
    unknown.append(QStringLiteral("term=") + target.terminalType);
    target.terminalType.clear();
  }
  return unknown;
}

}  // namespace

// An IPv6 address needs its brackets: without them the first colon starts the port, so "::1" is
// refused because ":1" is no port number. A dotted IPv4 address passes as a name.
std::optional<NetTarget> parseHostPort(const QString& text) {
  static const QRegularExpression name(
      QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                     "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
  static const QRegularExpression bracketed(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\](?::(.*))?$"));
  NetTarget target;
  QString host = text;
  if (const QRegularExpressionMatch v6 = bracketed.match(text); v6.hasMatch()) {
    host = v6.captured(1);
    if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    if (v6.hasCaptured(2) && !validPort(v6.captured(2), &target.port)) return std::nullopt;
    target.host = host;
    return target;
  }
  const qsizetype colon = text.indexOf(u':');
  if (colon >= 0) {
    host = text.left(colon);
    if (!validPort(text.mid(colon + 1), &target.port)) return std::nullopt;
  }
  if (!name.match(host).hasMatch()) return std::nullopt;
  target.host = host;
  return target;
}

std::optional<NetTarget> parseSshAddress(const QString& text) {
  static const QString kScheme = QStringLiteral("ssh://");
  static const QRegularExpression user(QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]{0,63}$"));
  if (!text.startsWith(kScheme, Qt::CaseInsensitive)) return std::nullopt;
  QString rest = text.mid(kScheme.size());
  QString name;
  // Without an "@" the user stays empty; an "@" with nothing before it is refused, since the
  // pattern wants at least one character.
  if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
    name = rest.left(at);
    if (!user.match(name).hasMatch()) return std::nullopt;
    rest = rest.mid(at + 1);
  }
  // The port is read as parseHostPort reads it, then 22 stands for a port not written.
  const bool portWritten = rest.startsWith(u'[') ? rest.contains(QStringLiteral("]:")) : rest.contains(u':');
  std::optional<NetTarget> target = parseHostPort(rest);
  if (!target) return std::nullopt;
  if (!portWritten) target->port = NetTarget::kSshPort;
  target->ssh = true;
  target->user = name;
  return target;
}

QString formatAddress(const NetTarget& target) {
  // parseHostPort() stores an IPv6 host without brackets; they are put back here so that the port
  // stays distinct from the address.
  const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
  const QString address = host + u':' + QString::number(target.port);
  if (!target.ssh) return address;
  return QStringLiteral("ssh://") + (target.user.isEmpty() ? QString() : target.user + u'@') + address;
}

DialTarget parseDialString(const QByteArray& dialString) {
  // One leading T or P, tone or pulse in a Hayes dial command, is dropped: "T03-1234" is read as
  // "03-1234".
  QByteArray text = dialString.trimmed();
  if (!text.isEmpty() &&
      (text.front() == 'T' || text.front() == 't' || text.front() == 'P' || text.front() == 'p'))
    text = text.mid(1).trimmed();
  static const QRegularExpression number(QStringLiteral("^[0-9 ()\\-,]+$"));
  DialTarget target;
  const QString ascii = QString::fromLatin1(text);
  // Tried before the address, because a run of digits such as "5551234" would also pass as a host
  // name. Punctuation alone matches too and leaves both number and host empty.
  if (number.match(ascii).hasMatch()) {
    target.number = digitsOf(text);
    return target;
  }
  if (const std::optional<BookTarget> read = readBookTarget(ascii)) {
    // With an unknown option the host stays empty, so NetLine::plan() has nothing to call and
    // reports the options instead.
    target.unknownOptions = read->unknownOptions;
    if (read->unknownOptions.isEmpty()) target.host = read->target;
  }
  return target;
}

std::optional<NetTarget> parseBookTarget(const QString& text) {
  const std::optional<BookTarget> read = readBookTarget(text);
  if (!read || !read->unknownOptions.isEmpty()) return std::nullopt;
  return read->target;
}

std::optional<BookTarget> readBookTarget(const QString& text) {
  QStringList parts = text.trimmed().split(u',');
  const QString address = parts.takeFirst().trimmed();
  std::optional<NetTarget> target = parseSshAddress(address);
  // Text that starts with "ssh:" but is no valid SSH address gets no second try; otherwise
  // "ssh:22" would become port 22 of a host named "ssh".
  if (!target && !address.startsWith(QStringLiteral("ssh:"), Qt::CaseInsensitive))
    target = parseHostPort(address);
  if (!target) return std::nullopt;
  BookTarget read{*target, {}};
  read.unknownOptions = applyOptions(parts, read.target);
  return read;
}

QString unknownOptionsText(const QString& where, const QStringList& options) {
  QStringList written;
  for (const QString& option : options) written.append(u',' + option);
  // Both values go into one arg() call, so a "%1" or "%2" inside a mistyped option is shown as it
  // is and not replaced in turn.
  return QStringLiteral(
             "%1の「%2」は、このプログラムにはわからないオプションなので、"
             "電話をかけませんでした（NO CARRIER）。")
      .arg(where, written.join(QStringLiteral("」「")));
}

QString formatBookTarget(const NetTarget& target) {
  QString text;
  if (target.ssh) {
    text = formatAddress(target);
  } else {
    text = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
    // Left out because parseHostPort() supplies it again on reading; an SSH address has its port
    // written in every case.
    if (target.port != NetTarget::kTelnetPort) text += u':' + QString::number(target.port);
  }
  return text + formatTargetOptions(target);
}

// The words written here must be ones applyOptions() understands, or a saved target would be
// refused when read back. Keep-alive rules equal to the default 15/3 are not written.
QString formatTargetOptions(const NetTarget& target) {
  QString text;
  if (target.telnet == NetTarget::Telnet::On) text += QStringLiteral(",telnet");
  if (target.telnet == NetTarget::Telnet::Off) text += QStringLiteral(",raw");
  if (!target.terminalType.isEmpty()) text += QStringLiteral(",term=") + target.terminalType;
  if (target.fast) text += QStringLiteral(",fast");
  if (target.encoding) text += u',' + textEncodingName(*target.encoding);
  if (target.ambiguousWide) text += QStringLiteral(",wide");
  if (!target.backspaceSendsDelete) text += QStringLiteral(",bs");
  if (target.bplus) text += QStringLiteral(",bplus");
  if (target.keepAlive != KeepAliveRules())
    text += QStringLiteral(",alive=") + formatKeepAlive(target.keepAlive);
  return text;
}

std::optional<BookLine> parseBookLine(const QString& line) {
  // The first "=" ends the number, so later ones belong to the options: "03-1234=host,term=vt100"
  // splits after 1234. Characters other than digits before it are ignored, but at least one digit
  // is required.
  const qsizetype equals = line.indexOf(u'=');
  if (equals < 0) return std::nullopt;
  const QByteArray number = digitsOf(line.left(equals).toLatin1());
  const std::optional<BookTarget> host = readBookTarget(line.mid(equals + 1));
  if (number.isEmpty() || !host) return std::nullopt;
  return BookLine{number, *host};
}

// Read only when it is a regular file of a sensible size: a link to a device
// or a pipe is refused before a byte is read.
std::optional<QByteArray> readBookFile(const QString& path, QString* problem) {
  const auto refuse = [&](const QString& why) -> std::optional<QByteArray> {
    if (problem) *problem = QStringLiteral("電話帳 %1 を読めません（%2）。").arg(path, why);
    return std::nullopt;
  };
  QFile file;
  bool missing = false;
  // A book that does not exist counts as an empty one and sets no problem; another failure to open
  // is refused with its reason.
  if (const QString why = openRegularFile(file, path, &missing); !why.isEmpty())
    return missing ? std::optional<QByteArray>(QByteArray()) : refuse(why);
  // One byte past the limit is asked for, so that a larger file shows itself by the size read
  // without being loaded whole.
  const QByteArray bytes = file.read(kLargestPhoneBook + 1);
  if (file.error() != QFileDevice::NoError) return refuse(file.errorString());
  if (bytes.size() > kLargestPhoneBook)
    return refuse(
        QStringLiteral("%1 MB より大きいファイルは読みません").arg(kLargestPhoneBook / (1024 * 1024)));
  return bytes;
}

PhoneBook PhoneBook::read(const QString& path, QString* problem) {
  const std::optional<QByteArray> bytes = readBookFile(path, problem);
  // An unreadable book looks like an empty one to the caller; only *problem tells them apart.
  return bytes ? parse(*bytes) : PhoneBook();
}

PhoneBook PhoneBook::parse(const QByteArray& bytes) {
  static const QByteArray kBom("\xEF\xBB\xBF");
  // Only the byte order mark selects UTF-8, and it is cut off so that it does not stick to the
  // first line. A file without it is decoded as CP932.
  const QString text =
      bytes.startsWith(kBom) ? QString::fromUtf8(bytes.mid(kBom.size())) : Cp932Decoder().decode(bytes);
  PhoneBook book;
  // Splitting at "\n" leaves the "\r" of a CRLF file at the end of the line, where the trimming in
  // readBookTarget() and applyOptions() removes it.
  for (QString line : text.split(u'\n')) {
    if (const qsizetype comment = line.indexOf(u';'); comment >= 0) line.truncate(comment);
    const std::optional<BookLine> entry = parseBookLine(line);
    // Blank lines, headings and lines whose address cannot be read are passed over without a
    // message.
    if (!entry) continue;
    if (entry->host.unknownOptions.isEmpty()) {
      book.entries_.insert(entry->number, entry->host.target);
    } else {
      book.refusals_.insert(
          entry->number,
          unknownOptionsText(QStringLiteral("電話帳の番号 %1 の行").arg(QString::fromLatin1(entry->number)),
                             entry->host.unknownOptions));
    }
  }
  return book;
}

std::optional<NetTarget> PhoneBook::find(const QByteArray& number) const {
  const auto it = entries_.constFind(number);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

QString PhoneBook::refusal(const QByteArray& number) const {
  // A number that has both a good line and a refused one is dialled by the good one, whichever
  // comes first, so no refusal is given for it.
  return entries_.contains(number) ? QString() : refusals_.value(number);
}
