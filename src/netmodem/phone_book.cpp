#include "netmodem/phone_book.h"

#include "terminal/cp932.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qint64 kLargestPhoneBook = 1024 * 1024;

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
  for (const QString& raw : options) {
    const QString option = raw.trimmed().toLower();
    if (option == QStringLiteral("telnet")) {
      target.telnet = NetTarget::Telnet::On;
    } else if (option == QStringLiteral("raw")) {
      target.telnet = NetTarget::Telnet::Off;
    } else if (option == QStringLiteral("fast")) {
      target.fast = true;
    } else {
      return false;
    }
  }
  return true;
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
  } else {
    target.host = parseHostPort(ascii);
  }
  return target;
}

PhoneBook PhoneBook::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestPhoneBook) return {};
  return parse(file.readAll());
}

PhoneBook PhoneBook::parse(const QByteArray& bytes) {
  static const QByteArray kBom("\xEF\xBB\xBF");
  const QString text =
      bytes.startsWith(kBom) ? QString::fromUtf8(bytes.mid(kBom.size())) : Cp932Decoder().decode(bytes);
  PhoneBook book;
  for (QString line : text.split(u'\n')) {
    if (const qsizetype comment = line.indexOf(u';'); comment >= 0) line.truncate(comment);
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QByteArray number = digitsOf(line.left(equals).toLatin1());
    QStringList parts = line.mid(equals + 1).trimmed().split(u',');
    std::optional<NetTarget> target = parseHostPort(parts.takeFirst().trimmed());
    if (number.isEmpty() || !target || !applyOptions(parts, *target)) continue;
    book.entries_.insert(number, *target);
  }
  return book;
}

std::optional<NetTarget> PhoneBook::find(const QByteArray& number) const {
  const auto it = entries_.constFind(number);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}
