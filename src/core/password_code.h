#pragma once

#include <QString>

#include <optional>

// The stored form of the password in the settings file: the decimal character
// code of every character, one after another ("abc" is "979899").
//
// Decoding reads two digits at a time, so only codes of exactly two digits
// (10..99) survive the trip. A password with any other character gives nothing
// rather than a code that would come back as a different password.
std::optional<QString> encodePasswordCode(const QString& password);

// Two characters at a time from the left, the last piece one character when the
// length is odd; a piece that is not a decimal number is skipped.
QString decodePasswordCode(const QString& code);
