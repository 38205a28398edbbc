#pragma once

#include <QByteArray>
#include <QString>

// Encodes with the named codec of Qt's ICU-backed converters. A character the
// codec cannot hold (or a broken surrogate pair) is left out and *ok becomes
// false: the codec's substitute bytes would reach the host as real characters.
QByteArray encodeLeavingOut(const char* codec, const QString& text, bool* ok);
