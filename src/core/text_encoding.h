#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the text of a call is written on the line. The service and the
// telephone network's hosts write code page 932; hosts reached over the
// Internet often UTF-8 or EUC-JP.
enum class TextEncoding { Cp932, Utf8, EucJp };

// How a call's text is read and written: its encoding, and, for the
// encodings beyond code page 932, whether the characters whose width East
// Asian Width leaves ambiguous (Greek, Cyrillic, box drawing...) take two
// columns, as on a host that counts them so, instead of one.
struct CallText {
  TextEncoding encoding = TextEncoding::Cp932;
  bool ambiguousWide = false;

  bool operator==(const CallText&) const = default;
};

// "cp932", "utf-8" or "euc-jp" (letter case ignored; "sjis", "shift_jis",
// "utf8" and "eucjp" too); nothing for any other name.
std::optional<TextEncoding> textEncodingNamed(QStringView name);
// The name phonebook.ini and the dial string use: "cp932", "utf-8", "euc-jp".
QString textEncodingName(TextEncoding encoding);
