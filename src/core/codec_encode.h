#pragma once

#include <QByteArray>
#include <QString>

// Encodes with the named codec of Qt's ICU-backed converters. A character the
// codec cannot hold (or a broken surrogate pair) is left out and *ok becomes
// false: the codec's substitute bytes would reach the host as real characters.
QByteArray encodeLeavingOut(const char* codec, const QString& text, bool* ok);

// Characters typed from JIS-flavoured input methods (WAVE DASH, MINUS SIGN...)
// as the code points Japanese code pages actually hold (FULLWIDTH TILDE,
// FULLWIDTH HYPHEN-MINUS...). With `yenAndOverline`, YEN SIGN and OVERLINE also
// become the single bytes 0x5C and 0x7E, which code page 932 shows as them.
QString jisInputMapped(const QString& text, bool yenAndOverline);
