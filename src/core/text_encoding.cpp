/*
 * Translates between encoding names and TextEncoding values.
 */
#include "core/text_encoding.h"

std::optional<TextEncoding> textEncodingNamed(QStringView name) {
  // " UTF8 " becomes "utf8" and matches; an empty name matches nothing.
  const QString n = name.trimmed().toString().toLower();
  if (n == u"cp932" || n == u"sjis" || n == u"shift_jis") return TextEncoding::Cp932;
  if (n == u"utf-8" || n == u"utf8") return TextEncoding::Utf8;
  if (n == u"euc-jp" || n == u"eucjp") return TextEncoding::EucJp;
  return std::nullopt;
}

// Gives one spelling for each encoding: "sjis" parsed and named again becomes "cp932".
QString textEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp932:
      break;
    case TextEncoding::Utf8:
      return QStringLiteral("utf-8");
    case TextEncoding::EucJp:
      return QStringLiteral("euc-jp");
  }
  return QStringLiteral("cp932");
}
