#include "core/password_code.h"

std::optional<QString> encodePasswordCode(const QString& password) {
  QString code;
  code.reserve(password.size() * 2);
  for (const QChar c : password) {
    const char16_t unit = c.unicode();
    if (unit < 10 || unit > 99) return std::nullopt;
    code += QString::number(unit);
  }
  return code;
}

QString decodePasswordCode(const QString& code) {
  QString password;
  for (qsizetype i = 0; i < code.size(); i += 2) {
    const QStringView piece = QStringView(code).mid(i, 2);
    int value = 0;
    bool number = true;
    for (const QChar c : piece) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
        number = false;
        break;
      }
      value = value * 10 + (c.unicode() - u'0');
    }
    if (number) password += QChar(static_cast<char16_t>(value));
  }
  return password;
}
