#pragma once

#include "core/text_encoding.h"

#include <QByteArray>
#include <QString>
#include <Qt>

// What a key typed on the terminal sends to the line, in the call's
// encoding: Enter a CR alone, Backspace BS, the arrows as VT100 cursor keys
// (their application form when the host asked for it), Ctrl with a letter its
// control code, text as typed. Empty for a key that sends nothing.
QByteArray keyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool applicationCursorKeys,
                    TextEncoding encoding);
