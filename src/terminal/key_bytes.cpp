/*
 * Turns a key press into bytes by trying three sources in order: fixed sequences first, whatever
 * the modifiers, then Ctrl combinations, then the typed text in the call's encoding.
 */
#include "terminal/key_bytes.h"

#include "core/text_decoder.h"

namespace {

QByteArray cursorKey(char final, bool application) {
  QByteArray bytes(application ? "\x1bO" : "\x1b[");
  bytes += final;
  return bytes;
}

// Ctrl with a letter or one of @ [ \ ] ^ _ gives the C0 control of that column.
QByteArray controlCode(int key) {
  // Qt numbers these keys consecutively, so Ctrl+C gives 3 and Ctrl+Z gives 26.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QByteArray(1, static_cast<char>(key - Qt::Key_A + 1));
  switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
      // Built by count, since a NUL in a string literal would end the string and leave the array
      // empty.
      return QByteArray(1, '\0');
    case Qt::Key_BracketLeft:
      return QByteArray(1, '\x1b');
    case Qt::Key_Backslash:
      return QByteArray(1, '\x1c');
    case Qt::Key_BracketRight:
      return QByteArray(1, '\x1d');
    case Qt::Key_AsciiCircum:
      return QByteArray(1, '\x1e');
    case Qt::Key_Underscore:
      return QByteArray(1, '\x1f');
    default:
      return {};
  }
}

}  // namespace

QByteArray keyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool applicationCursorKeys,
                    TextEncoding encoding) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QByteArray("\r");
    case Qt::Key_Backspace:
      return QByteArray("\x08");
    case Qt::Key_Tab:
      return QByteArray("\t");
    case Qt::Key_Escape:
      return QByteArray("\x1b");
    case Qt::Key_Delete:
      return QByteArray("\x7f");
    case Qt::Key_Up:
      return cursorKey('A', applicationCursorKeys);
    case Qt::Key_Down:
      return cursorKey('B', applicationCursorKeys);
    case Qt::Key_Right:
      return cursorKey('C', applicationCursorKeys);
    case Qt::Key_Left:
      return cursorKey('D', applicationCursorKeys);
    default:
      break;
  }
  // Ctrl with Alt goes on to the text, so a character the layout puts on that combination is still
  // typed. Ctrl without Alt ends here, even when the key has no control code.
  if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
    return controlCode(key);
  // One control character drops the whole text, not just itself.
  for (const QChar c : text) {
    // Keys without a character of their own (F1, Home...) may bring controls here.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
  }
  return encodeText(encoding, text);
}
