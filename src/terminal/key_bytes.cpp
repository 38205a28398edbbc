/*
 * Translates key presses and pasted text into the bytes for the line. keyBytes() picks one of two
 * translations by the target's profile: the service's terminal, with a short fixed set of keys, or
 * an xterm-class one, which tries the keypad's application forms, then the table of special keys,
 * then plain characters. An empty result means the key sends nothing, so a NUL has to be a byte
 * array of length one. The functions keep no state; what depends on the call comes in through
 * KeyTarget.
 */
#include "terminal/key_bytes.h"

#include "core/text_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr char kEsc = '\x1b';
constexpr char kDel = '\x7f';
constexpr char kBs = '\x08';

// --- the service's terminal ---

QByteArray cursorKey(char final, bool application) {
  QByteArray bytes(application ? "\x1bO" : "\x1b[");
  bytes += final;
  return bytes;
}

// Ctrl with a letter or one of @ [ \ ] ^ _ gives the C0 control of that column.
QByteArray controlCode(int key) {
  // Qt's letter codes are the capitals whatever Shift does, so A gives 1 and Z gives 26.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QByteArray(1, static_cast<char>(key - Qt::Key_A + 1));
  switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
      // Built with a length, since a literal "\0" would make an empty array and send nothing.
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

bool hasControls(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  }
  return false;
}

// The keys in the switch ignore the modifiers: Shift+Up sends the same as Up.
QByteArray serviceKeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const KeyTarget& target) {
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
      return cursorKey('A', target.modes.applicationCursorKeys);
    case Qt::Key_Down:
      return cursorKey('B', target.modes.applicationCursorKeys);
    case Qt::Key_Right:
      return cursorKey('C', target.modes.applicationCursorKeys);
    case Qt::Key_Left:
      return cursorKey('D', target.modes.applicationCursorKeys);
    default:
      break;
  }
  // Ctrl and Alt together are how AltGr arrives on Windows, so that pair goes on to the text it
  // types. Ctrl alone ends here, even with a key that has no control code, which then sends
  // nothing.
  if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
    return controlCode(key);
  // Keys without a character of their own (F1, Home...) may bring controls here.
  if (hasControls(text)) return {};
  return encodeText(target.encoding, text);
}

// --- a host's xterm-class terminal ---

// How a key without a character of its own is written.
enum class Form : std::uint8_t {
  Cursor,  // CSI final, SS3 final in application cursor mode
  Pf,      // SS3 final
  Tilde,   // CSI number ~
};

// The number is written for Tilde keys and whenever a modifier is held; a plain Cursor or Pf key
// sends its final alone.
struct Special {
  int key;
  Form form;
  int number;
  char final;
};

constexpr std::array kSpecial{
    Special{Qt::Key_Up, Form::Cursor, 1, 'A'},    Special{Qt::Key_Down, Form::Cursor, 1, 'B'},
    Special{Qt::Key_Right, Form::Cursor, 1, 'C'}, Special{Qt::Key_Left, Form::Cursor, 1, 'D'},
    Special{Qt::Key_Home, Form::Cursor, 1, 'H'},  Special{Qt::Key_End, Form::Cursor, 1, 'F'},
    Special{Qt::Key_F1, Form::Pf, 1, 'P'},        Special{Qt::Key_F2, Form::Pf, 1, 'Q'},
    Special{Qt::Key_F3, Form::Pf, 1, 'R'},        Special{Qt::Key_F4, Form::Pf, 1, 'S'},
    Special{Qt::Key_Insert, Form::Tilde, 2, '~'}, Special{Qt::Key_Delete, Form::Tilde, 3, '~'},
    Special{Qt::Key_PageUp, Form::Tilde, 5, '~'}, Special{Qt::Key_PageDown, Form::Tilde, 6, '~'},
    Special{Qt::Key_F5, Form::Tilde, 15, '~'},    Special{Qt::Key_F6, Form::Tilde, 17, '~'},
    Special{Qt::Key_F7, Form::Tilde, 18, '~'},    Special{Qt::Key_F8, Form::Tilde, 19, '~'},
    Special{Qt::Key_F9, Form::Tilde, 20, '~'},    Special{Qt::Key_F10, Form::Tilde, 21, '~'},
    Special{Qt::Key_F11, Form::Tilde, 23, '~'},   Special{Qt::Key_F12, Form::Tilde, 24, '~'},
};

// The keypad's 5 with Num Lock off (Begin), a cursor key of its own.
constexpr Special kKeypadBegin{Qt::Key_Clear, Form::Cursor, 1, 'E'};

struct KeypadKey {
  int key;
  char final;
};

// The keypad's application forms, SS3 and these.
constexpr std::array kKeypad{
    KeypadKey{Qt::Key_Enter, 'M'}, KeypadKey{Qt::Key_Space, ' '},    KeypadKey{Qt::Key_Tab, 'I'},
    KeypadKey{Qt::Key_Equal, 'X'}, KeypadKey{Qt::Key_Asterisk, 'j'}, KeypadKey{Qt::Key_Plus, 'k'},
    KeypadKey{Qt::Key_Comma, 'l'}, KeypadKey{Qt::Key_Minus, 'm'},    KeypadKey{Qt::Key_Period, 'n'},
    KeypadKey{Qt::Key_Slash, 'o'}, KeypadKey{Qt::Key_0, 'p'},        KeypadKey{Qt::Key_1, 'q'},
    KeypadKey{Qt::Key_2, 'r'},     KeypadKey{Qt::Key_3, 's'},        KeypadKey{Qt::Key_4, 't'},
    KeypadKey{Qt::Key_5, 'u'},     KeypadKey{Qt::Key_6, 'v'},        KeypadKey{Qt::Key_7, 'w'},
    KeypadKey{Qt::Key_8, 'x'},     KeypadKey{Qt::Key_9, 'y'},
};

// xterm's modifier parameter; 1 is none.
int modifierParameter(Qt::KeyboardModifiers modifiers) {
  // Shift with Ctrl gives 1 + 1 + 4 = 6.
  return 1 + (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) + (modifiers.testFlag(Qt::AltModifier) ? 2 : 0) +
         (modifiers.testFlag(Qt::ControlModifier) ? 4 : 0);
}

QByteArray specialBytes(const Special& special, int modifier, bool applicationCursor) {
  // With a modifier all forms turn into CSI with two parameters, and application cursor mode no
  // longer matters: Ctrl+Up is ESC[1;5A, Shift+F1 is ESC[1;2P, Shift+F5 is ESC[15;2~.
  if (modifier > 1) {
    return "\x1b[" + QByteArray::number(special.number) + ';' + QByteArray::number(modifier) + special.final;
  }
  switch (special.form) {
    case Form::Cursor:
      return QByteArray(applicationCursor ? "\x1bO" : "\x1b[") + special.final;
    case Form::Pf:
      return QByteArray("\x1bO") + special.final;
    case Form::Tilde:
      break;
  }
  return "\x1b[" + QByteArray::number(special.number) + special.final;
}

const Special* findSpecial(int key, bool keypad) {
  // Key_Clear is missing from the table, so away from the keypad it is no special key.
  if (keypad && key == kKeypadBegin.key) return &kKeypadBegin;
  for (const Special& special : kSpecial) {
    if (special.key == key) return &special;
  }
  return nullptr;
}

std::optional<char> keypadFinal(int key) {
  for (const KeypadKey& k : kKeypad) {
    if (k.key == key) return k.final;
  }
  return std::nullopt;
}

// Ctrl with a character, as the X library turns it into a control.
std::optional<char> xControl(int key) {
  // Qt numbers keys without a character far above this range; stopping them here keeps the cast to
  // char from turning them into some unrelated character.
  if (key < 0x20 || key > 0x7E) return std::nullopt;
  const char c = static_cast<char>(key);
  // Keeping the low five bits makes A (0x41) 0x01, and both @ (0x40) and the space (0x20) NUL.
  if ((c >= '@' && c <= '~') || c == ' ') return static_cast<char>(c & 0x1F);
  if (c == '2') return '\0';
  // The digits 3 to 7 run from ESC (0x1B) to US (0x1F), so 5 gives 0x1D.
  if (c >= '3' && c <= '7') return static_cast<char>(c - '3' + kEsc);
  if (c == '8') return kDel;
  if (c == '/') return '\x1f';
  return std::nullopt;
}

// What the key sends without Alt, the modifier parameter aside.
QByteArray xtermPlainBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                           const KeyTarget& target) {
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A host that set line feed/new line mode (LNM) has Return send CR LF, as xterm does.
      return QByteArray(target.modes.lineFeedNewLine ? "\r\n" : "\r");
    case Qt::Key_Backspace:
      // The comparison works as an exclusive or: Ctrl swaps whichever byte the profile chose. With
      // backspaceSendsDelete set, Backspace is DEL and Ctrl+Backspace is BS.
      return QByteArray(1, target.profile.backspaceSendsDelete != ctrl ? kDel : kBs);
    case Qt::Key_Tab:
      return QByteArray("\t");
    case Qt::Key_Backtab:
      // Qt reports Shift+Tab as a key of its own, so Shift needs no look here.
      return QByteArray("\x1b[Z");
    case Qt::Key_Escape:
      return QByteArray(1, kEsc);
    default:
      break;
  }
  if (ctrl) {
    // Tests whether there is a value, not what it is, so the NUL of Ctrl+Space is sent too. It
    // comes before the text, which under Ctrl may already hold a control character.
    if (const std::optional<char> control = xControl(key)) return QByteArray(1, *control);
  }
  if (!text.isEmpty() && !hasControls(text)) return encodeText(target.encoding, text);
  // A Ctrl that makes no control leaves the character as it is (Ctrl+1 is 1).
  if (ctrl && key >= 0x20 && key <= 0x7E) return QByteArray(1, static_cast<char>(key));
  return {};
}

// The order matters. Application keypad forms come first, or Enter and the digits would go out as
// plain characters. Special keys come next and return at once, because their parameter already
// carries Alt: Alt+Up is ESC[1;3A, without another ESC in front.
QByteArray xtermKeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                         const KeyTarget& target) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // Keys without an application form, such as the keypad's arrows, fall through to the table
  // below.
  if (keypad && target.modes.applicationKeypad && !target.numLock) {
    if (const std::optional<char> final = keypadFinal(key)) return QByteArray("\x1bO") + *final;
  }
  if (const Special* special = findSpecial(key, keypad))
    return specialBytes(*special, modifierParameter(modifiers), target.modes.applicationCursorKeys);
  const QByteArray plain = xtermPlainBytes(key, modifiers, text, target);
  // A key that sends nothing stays silent with Alt as well, instead of sending a lone ESC.
  if (plain.isEmpty() || !modifiers.testFlag(Qt::AltModifier)) return plain;
  return kEsc + plain;
}

}  // namespace

// A snapshot: the host can change its modes or the encoding can change during a call, so a target
// kept for later keys may be out of date.
KeyTarget keyTargetOf(const TerminalState& state, bool numLock) {
  return {.profile = state.profile(),
          .modes = state.inputModes(),
          .encoding = state.callText().encoding,
          .numLock = numLock};
}

QByteArray keyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text, const KeyTarget& target) {
  return target.profile.xterm() ? xtermKeyBytes(key, modifiers, text, target)
                                : serviceKeyBytes(key, modifiers, text, target);
}

QByteArray pastedBytes(QByteArray text, const KeyTarget& target) {
  if (!target.profile.xterm() || !target.modes.bracketedPaste) return text;
  // Six bytes long, so one formed by a removal starts at most five bytes before the gap, where the
  // search resumes. In ESC[20 ESC[201~ 1~, written without the spaces, the whole one is found at
  // 4; taking it out leaves another at 0, which the next round finds.
  static const QByteArray kEnd("\x1b[201~");
  // Taking one out may join the bytes around it into another.
  for (qsizetype at = text.indexOf(kEnd); at >= 0; at = text.indexOf(kEnd, std::max<qsizetype>(0, at - 5)))
    text.remove(at, kEnd.size());
  // The closing mark is added after the removal, so it is the only one in the result.
  return "\x1b[200~" + text + kEnd;
}
