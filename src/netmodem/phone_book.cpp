#include "netmodem/phone_book.h"

#include "core/cp932.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr qint64 kLargestPhoneBook = 1024 * 1024;

struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

QByteArray digitsOf(const QByteArray& text) {
  QByteArray digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool validPort(const QString& text, quint16* port) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!digits.match(text).hasMatch()) return false;
  const int value = text.toInt();
  if (value < 1 || value > 65535) return false;
  *port = static_cast<quint16>(value);
  return true;
}

// The options after a phone book entry's host.
bool applyOptions(const QStringList& options, NetTarget& target) {
  static const QRegularExpression terminalType(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,39}$"));
  for (const QString& raw : options) {
    const QString option = raw.trimmed().toLower();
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
    } else if (const std::optional<TextEncoding> encoding = textEncodingNamed(option)) {
      target.encoding = encoding;
    } else if (const QString type = raw.trimmed().mid(5);
               option.startsWith(QStringLiteral("term=")) && terminalType.match(type).hasMatch()) {
      target.terminalType = type;
    } else {
      return false;
    }
  }
  // A raw call tells the host nothing.
  return target.telnet != NetTarget::Telnet::Off || target.terminalType.isEmpty();
}

}  // namespace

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
  const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
  const QString address = host + u':' + QString::number(target.port);
  if (!target.ssh) return address;
  return QStringLiteral("ssh://") + (target.user.isEmpty() ? QString() : target.user + u'@') + address;
}

DialTarget parseDialString(const QByteArray& dialString) {
  QByteArray text = dialString.trimmed();
  if (!text.isEmpty() &&
      (text.front() == 'T' || text.front() == 't' || text.front() == 'P' || text.front() == 'p'))
    text = text.mid(1).trimmed();
  static const QRegularExpression number(QStringLiteral("^[0-9 ()\\-,]+$"));
  DialTarget target;
  const QString ascii = QString::fromLatin1(text);
  if (number.match(ascii).hasMatch()) {
    target.number = digitsOf(text);
    return target;
  }
  target.host = parseBookTarget(ascii);
  return target;
}

std::optional<NetTarget> parseBookTarget(const QString& text) {
  QStringList parts = text.trimmed().split(u',');
  const QString address = parts.takeFirst().trimmed();
  std::optional<NetTarget> target = parseSshAddress(address);
  if (!target && !address.startsWith(QStringLiteral("ssh:"), Qt::CaseInsensitive))
    target = parseHostPort(address);
  if (target && !applyOptions(parts, *target)) target.reset();
  return target;
}

QString formatBookTarget(const NetTarget& target) {
  QString text;
  if (target.ssh) {
    text = formatAddress(target);
  } else {
    text = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
    if (target.port != NetTarget::kTelnetPort) text += u':' + QString::number(target.port);
  }
  return text + formatTargetOptions(target);
}

QString formatTargetOptions(const NetTarget& target) {
  QString text;
  if (target.telnet == NetTarget::Telnet::On) text += QStringLiteral(",telnet");
  if (target.telnet == NetTarget::Telnet::Off) text += QStringLiteral(",raw");
  if (!target.terminalType.isEmpty()) text += QStringLiteral(",term=") + target.terminalType;
  if (target.fast) text += QStringLiteral(",fast");
  if (target.encoding) text += u',' + textEncodingName(*target.encoding);
  if (target.ambiguousWide) text += QStringLiteral(",wide");
  if (!target.backspaceSendsDelete) text += QStringLiteral(",bs");
  return text;
}

std::optional<BookLine> parseBookLine(const QString& line) {
  const qsizetype equals = line.indexOf(u'=');
  if (equals < 0) return std::nullopt;
  const QByteArray number = digitsOf(line.left(equals).toLatin1());
  const std::optional<NetTarget> target = parseBookTarget(line.mid(equals + 1));
  if (number.isEmpty() || !target) return std::nullopt;
  return BookLine{number, *target};
}

// Opened without waiting (a named pipe would wait for a writer) and read only
// when it is a regular file of a sensible size: a link to a device or a pipe
// is refused before a byte is read.
std::optional<QByteArray> readBookFile(const QString& path, QString* problem) {
  const auto refuse = [&](const QString& why) -> std::optional<QByteArray> {
    if (problem) *problem = QStringLiteral("電話帳 %1 を読めません（%2）。").arg(path, why);
    return std::nullopt;
  };
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : refuse(qt_error_string(errno));
  const FileDescriptor closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(qt_error_string(errno));
  if (!S_ISREG(status.st_mode))
    return refuse(QStringLiteral("普通のファイルではありません。装置や名前付きパイプは読みません"));
  QByteArray bytes;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(qt_error_string(errno));
    if (n == 0) break;
    bytes.append(chunk, n);
    if (bytes.size() > kLargestPhoneBook)
      return refuse(
          QStringLiteral("%1 MB より大きいファイルは読みません").arg(kLargestPhoneBook / (1024 * 1024)));
  }
  return bytes;
}

PhoneBook PhoneBook::read(const QString& path, QString* problem) {
  const std::optional<QByteArray> bytes = readBookFile(path, problem);
  return bytes ? parse(*bytes) : PhoneBook();
}

PhoneBook PhoneBook::parse(const QByteArray& bytes) {
  static const QByteArray kBom("\xEF\xBB\xBF");
  const QString text =
      bytes.startsWith(kBom) ? QString::fromUtf8(bytes.mid(kBom.size())) : Cp932Decoder().decode(bytes);
  PhoneBook book;
  for (QString line : text.split(u'\n')) {
    if (const qsizetype comment = line.indexOf(u';'); comment >= 0) line.truncate(comment);
    if (const std::optional<BookLine> entry = parseBookLine(line))
      book.entries_.insert(entry->number, entry->target);
  }
  return book;
}

std::optional<NetTarget> PhoneBook::find(const QByteArray& number) const {
  const auto it = entries_.constFind(number);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}
