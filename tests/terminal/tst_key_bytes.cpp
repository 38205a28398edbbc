/*
 * Checks the bytes sent for key presses, pastes and mouse events against what xterm sends. The key
 * tests build a KeyTarget with an xterm profile, switch on the modes under test and compare
 * keyBytes with an expected array, taken either from the system's terminfo entry or from a table
 * of rows. Mouse rows are small scripts of events, parsed and fed in order to one MouseReports,
 * because a report can depend on the events before it. Qt Test runs a slot ending in _data first,
 * then calls its partner once for each row.
 */
#include "common/terminfo.h"
#include "common/test_registry.h"
#include "terminal/key_bytes.h"
#include "terminal/mouse_report.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

struct Press {
  int key;
  Qt::KeyboardModifiers modifiers;
};

// Starts from a default KeyTarget and sets just the terminal kind and the encoding, so the modes,
// Num Lock and the Backspace choice keep their defaults until a test changes them on its copy.
KeyTarget host(TextEncoding encoding = TextEncoding::Utf8) {
  KeyTarget target;
  target.profile.kind = TerminalKind::Xterm;
  target.encoding = encoding;
  return target;
}

// The keys after the terminfo entry's smkx: application cursor keys and
// keypad, and Num Lock off, where the keypad sends its application forms.
KeyTarget transmitMode() {
  KeyTarget target = host();
  target.modes.applicationCursorKeys = true;
  target.modes.applicationKeypad = true;
  target.numLock = false;
  return target;
}

// The modifiers of xterm's parameter m: 1 + Shift 1 + Alt 2 + Ctrl 4.
Qt::KeyboardModifiers fromParameter(int m) {
  // Taking 1 off leaves one bit for each modifier: m = 6 gives 5, which is Shift and Ctrl, and m =
  // 1 gives 0, no modifier.
  const int bits = m - 1;
  return ((bits & 1) ? kShift : kNone) | ((bits & 2) ? kAlt : kNone) | ((bits & 4) ? kCtrl : kNone);
}

// The key a terminfo key capability stands for.
std::optional<Press> pressNamed(const QString& capability) {
  // Built once, on the first call. Keypad keys carry the keypad modifier, since the same Qt key
  // code also stands for the key on the main block.
  static const QHash<QString, Press> kFixed{
      {QStringLiteral("kcuu1"), {Qt::Key_Up, kNone}},
      {QStringLiteral("kcud1"), {Qt::Key_Down, kNone}},
      {QStringLiteral("kcuf1"), {Qt::Key_Right, kNone}},
      {QStringLiteral("kcub1"), {Qt::Key_Left, kNone}},
      {QStringLiteral("khome"), {Qt::Key_Home, kNone}},
      {QStringLiteral("kend"), {Qt::Key_End, kNone}},
      {QStringLiteral("kich1"), {Qt::Key_Insert, kNone}},
      {QStringLiteral("kdch1"), {Qt::Key_Delete, kNone}},
      {QStringLiteral("kpp"), {Qt::Key_PageUp, kNone}},
      {QStringLiteral("knp"), {Qt::Key_PageDown, kNone}},
      {QStringLiteral("kbs"), {Qt::Key_Backspace, kNone}},
      {QStringLiteral("kcbt"), {Qt::Key_Backtab, kShift}},
      {QStringLiteral("kind"), {Qt::Key_Down, kShift}},
      {QStringLiteral("kri"), {Qt::Key_Up, kShift}},
      {QStringLiteral("kent"), {Qt::Key_Enter, kKeypad}},
      {QStringLiteral("kbeg"), {Qt::Key_Clear, kKeypad}},
      {QStringLiteral("kp5"), {Qt::Key_Clear, kKeypad}},
      {QStringLiteral("kpZRO"), {Qt::Key_0, kKeypad}},
      {QStringLiteral("kc1"), {Qt::Key_1, kKeypad}},
      {QStringLiteral("kc2"), {Qt::Key_2, kKeypad}},
      {QStringLiteral("kc3"), {Qt::Key_3, kKeypad}},
      {QStringLiteral("kb1"), {Qt::Key_4, kKeypad}},
      {QStringLiteral("kb2"), {Qt::Key_5, kKeypad}},
      {QStringLiteral("kb3"), {Qt::Key_6, kKeypad}},
      {QStringLiteral("ka1"), {Qt::Key_7, kKeypad}},
      {QStringLiteral("ka2"), {Qt::Key_8, kKeypad}},
      {QStringLiteral("ka3"), {Qt::Key_9, kKeypad}},
      {QStringLiteral("kpDOT"), {Qt::Key_Period, kKeypad}},
      {QStringLiteral("kpADD"), {Qt::Key_Plus, kKeypad}},
      {QStringLiteral("kpSUB"), {Qt::Key_Minus, kKeypad}},
      {QStringLiteral("kpMUL"), {Qt::Key_Asterisk, kKeypad}},
      {QStringLiteral("kpDIV"), {Qt::Key_Slash, kKeypad}},
      {QStringLiteral("kpCMA"), {Qt::Key_Comma, kKeypad}},
  };
  if (const auto fixed = kFixed.constFind(capability); fixed != kFixed.cend()) return *fixed;
  // kf13-kf24 are F1-F12 with Shift, then Ctrl, Ctrl+Shift, Alt, Alt+Shift.
  static const QRegularExpression function(QStringLiteral("^kf([0-9]+)$"));
  if (const QRegularExpressionMatch m = function.match(capability); m.hasMatch()) {
    // Counts from zero so that division picks the modifier group and the remainder the key: kf13
    // gives n = 12, group 1 and F1 with Shift; kf63 gives n = 62, group 5 and F3 with Alt+Shift.
    const int n = m.captured(1).toInt() - 1;
    static const Qt::KeyboardModifiers kGroups[] = {kNone,          kShift, kCtrl,
                                                    kCtrl | kShift, kAlt,   kAlt | kShift};
    // The negative case needs its own test: kf0 gives n = -1, and -1 / 12 is 0 in C++, which would
    // pass as group 0 and name the key code before F1. A number past kf72 has no group and counts
    // as unknown.
    if (n < 0 || n / 12 >= int(std::size(kGroups))) return std::nullopt;
    return Press{Qt::Key_F1 + n % 12, kGroups[n / 12]};
  }
  // kUP is Shift+Up; kUP3 to kUP7 carry xterm's modifier parameter.
  static const QHash<QString, int> kModified{
      {QStringLiteral("DC"), Qt::Key_Delete},    {QStringLiteral("DN"), Qt::Key_Down},
      {QStringLiteral("END"), Qt::Key_End},      {QStringLiteral("HOM"), Qt::Key_Home},
      {QStringLiteral("IC"), Qt::Key_Insert},    {QStringLiteral("LFT"), Qt::Key_Left},
      {QStringLiteral("NXT"), Qt::Key_PageDown}, {QStringLiteral("PRV"), Qt::Key_PageUp},
      {QStringLiteral("RIT"), Qt::Key_Right},    {QStringLiteral("UP"), Qt::Key_Up},
  };
  // The digit is optional and limited to 3 to 7. A bare name means parameter 2, Shift; kUP5 means
  // 5, Ctrl; kUP2 does not match at all.
  static const QRegularExpression modified(QStringLiteral("^k([A-Z]+)([3-7]?)$"));
  if (const QRegularExpressionMatch m = modified.match(capability);
      m.hasMatch() && kModified.contains(m.captured(1)))
    return Press{kModified.value(m.captured(1)),
                 fromParameter(m.captured(2).isEmpty() ? 2 : m.captured(2).toInt())};
  // An unknown name is not skipped: the terminfo test fails on it and prints it, so a new
  // capability has to be added above.
  return std::nullopt;
}

QByteArray press(const MouseReports::Button button, QPoint cell, Qt::KeyboardModifiers modifiers,
                 MouseReports& mouse, const InputModes& modes) {
  return mouse.press(button, cell, modifiers, modes);
}

}  // namespace

class TestKeyBytes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every key the system's terminfo entry for xterm-256color names, in its
  // application modes, is sent as the entry says.
  void keysAsTheTerminfoEntrySays() {
    QString problem;
    const QHash<QString, QByteArray> terminfo = terminfoStrings(QStringLiteral("xterm-256color"), &problem);
    QVERIFY2(!terminfo.isEmpty(), qPrintable(problem));
    int checked = 0;
    for (auto it = terminfo.cbegin(); it != terminfo.cend(); ++it) {
      if (!it.key().startsWith(u'k')) continue;
      // The mouse report's start, checked with the reports below.
      if (it.key() == QStringLiteral("kmous")) continue;
      const std::optional<Press> key = pressNamed(it.key());
      QVERIFY2(key, qPrintable(QStringLiteral("a key capability this table does not know: ") + it.key()));
      QCOMPARE(keyBytes(key->key, key->modifiers, QString(), transmitMode()), it.value());
      ++checked;
    }
    // Guards against a pass by omission: with a table that lost most of its key names, the loop
    // above would succeed after a handful of comparisons.
    QVERIFY2(checked > 150, qPrintable(QString::number(checked)));
    // SGR reports start as the entry says.
    MouseReports mouse;
    InputModes sgr;
    sgr.mouse = InputModes::Mouse::PressRelease;
    sgr.mouseEncoding = InputModes::MouseEncoding::Sgr;
    QVERIFY(press(MouseReports::Left, {0, 0}, kNone, mouse, sgr)
                .startsWith(terminfo.value(QStringLiteral("kmous"))));
  }

  // What xterm sends outside the entry's application modes, and the keys the
  // entry does not name (ctlseqs, "PC-Style Function Keys"; the X library's
  // control characters).
  void xtermKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const int none = kNone.toInt();
    const int shift = kShift.toInt();
    const int ctrl = kCtrl.toInt();
    const int alt = kAlt.toInt();
    const int keypad = kKeypad.toInt();
    const QString noText;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << noText << QByteArray("\x1b[A");
    QTest::newRow("Left") << int(Qt::Key_Left) << none << noText << QByteArray("\x1b[D");
    QTest::newRow("Home") << int(Qt::Key_Home) << none << noText << QByteArray("\x1b[H");
    QTest::newRow("End") << int(Qt::Key_End) << none << noText << QByteArray("\x1b[F");
    QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << noText << QByteArray("\x1b[1;5D");
    QTest::newRow("F1") << int(Qt::Key_F1) << none << noText << QByteArray("\x1bOP");
    QTest::newRow("F12") << int(Qt::Key_F12) << none << noText << QByteArray("\x1b[24~");
    QTest::newRow("Ctrl+Alt+Shift+F5")
        << int(Qt::Key_F5) << (ctrl | alt | shift) << noText << QByteArray("\x1b[15;8~");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << noText << QByteArray("\x1b[3~");
    // The text says BS but DEL is expected, so the text must not win over the key here.
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << QStringLiteral("\b")
                               << QByteArray("\x7f");
    QTest::newRow("Ctrl+Backspace is the other one")
        << int(Qt::Key_Backspace) << ctrl << noText << QByteArray("\x08");
    QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << alt << noText << QByteArray("\x1b\x7f");
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << QStringLiteral("\r") << QByteArray("\r");
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << alt << QStringLiteral("\r") << QByteArray("\x1b\r");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << QStringLiteral("\t") << QByteArray("\t");
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << noText << QByteArray("\x1b[Z");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << QStringLiteral("\x1b") << QByteArray("\x1b");
    QTest::newRow("Alt+x") << int(Qt::Key_X) << alt << QStringLiteral("x") << QByteArray("\x1bx");
    QTest::newRow("Alt+Shift+x") << int(Qt::Key_X) << (alt | shift) << QStringLiteral("X")
                                 << QByteArray("\x1bX");
    QTest::newRow("Alt+.") << int(Qt::Key_Period) << alt << QStringLiteral(".") << QByteArray("\x1b.");
    QTest::newRow("Ctrl+a") << int(Qt::Key_A) << ctrl << QStringLiteral("\x01") << QByteArray("\x01");
    QTest::newRow("Ctrl+Shift+a") << int(Qt::Key_A) << (ctrl | shift) << QStringLiteral("\x01")
                                  << QByteArray("\x01");
    // No text comes with this press, so the control byte has to be worked out from the key: X is
    // 0x58, its low five bits are 0x18, and Alt puts ESC in front.
    QTest::newRow("Ctrl+Alt+x") << int(Qt::Key_X) << (ctrl | alt) << noText << QByteArray("\x1b\x18");
    // A NUL needs an explicit length; built from a plain literal, the expected array would end
    // before it and be empty.
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << ctrl << QStringLiteral(" ") << QByteArray(1, '\0');
    QTest::newRow("Ctrl+Alt+Space") << int(Qt::Key_Space) << (ctrl | alt) << noText
                                    << QByteArray("\x1b\0", 2);
    // Several digits with Ctrl stand for control characters, in these rows NUL, ESC, 0x1d, 0x1f
    // and DEL. 2 must give NUL even though its text is the plain digit.
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << QStringLiteral("2") << QByteArray(1, '\0');
    QTest::newRow("Ctrl+3") << int(Qt::Key_3) << ctrl << noText << QByteArray("\x1b");
    QTest::newRow("Ctrl+5") << int(Qt::Key_5) << ctrl << noText << QByteArray("\x1d");
    QTest::newRow("Ctrl+7") << int(Qt::Key_7) << ctrl << noText << QByteArray("\x1f");
    QTest::newRow("Ctrl+8") << int(Qt::Key_8) << ctrl << noText << QByteArray("\x7f");
    QTest::newRow("Ctrl+/") << int(Qt::Key_Slash) << ctrl << noText << QByteArray("\x1f");
    QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << noText << QByteArray("\x1d");
    QTest::newRow("Ctrl+1 is 1") << int(Qt::Key_1) << ctrl << noText << QByteArray("1");
    QTest::newRow("keypad + with Num Lock")
        << int(Qt::Key_Plus) << keypad << QStringLiteral("+") << QByteArray("+");
    QTest::newRow("keypad Enter with Num Lock")
        << int(Qt::Key_Enter) << keypad << QStringLiteral("\r") << QByteArray("\r");
    QTest::newRow("keypad Home, Num Lock off")
        << int(Qt::Key_Home) << keypad << noText << QByteArray("\x1b[H");
    // Key_Clear is the middle key of the keypad with Num Lock off. The keypad modifier tells it
    // from a Clear key elsewhere, which the next row expects to send nothing.
    QTest::newRow("keypad 5, Num Lock off") << int(Qt::Key_Clear) << keypad << noText << QByteArray("\x1b[E");
    QTest::newRow("Clear elsewhere sends nothing") << int(Qt::Key_Clear) << none << noText << QByteArray();
    QTest::newRow("text in the call's encoding")
        << int(Qt::Key_A) << none << QStringLiteral("é") << QByteArray("\xc3\xa9");
    QTest::newRow("Alt with a character beyond ASCII")
        << int(Qt::Key_A) << alt << QStringLiteral("é") << QByteArray("\x1b\xc3\xa9");
    // Alt puts ESC before a character, but pressed by itself it must not send a lone ESC.
    QTest::newRow("Alt alone") << int(Qt::Key_Alt) << alt << noText << QByteArray();
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << noText << QByteArray();
  }
  void xtermKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Num Lock on and the keypad's application mode asked for: the keypad types its characters.
    KeyTarget target = host();
    target.modes.applicationKeypad = true;
    QCOMPARE(keyBytes(key, Qt::KeyboardModifiers::fromInt(modifiers), text, target), bytes);
  }

  // Clearing the flag swaps the two Backspace bytes: the plain key sends BS and Ctrl+Backspace
  // sends DEL, the reverse of the rows above.
  void backspaceForAHostThatErasesWithBs() {
    KeyTarget target = host();
    target.profile.backspaceSendsDelete = false;
    QCOMPARE(keyBytes(Qt::Key_Backspace, kNone, QStringLiteral("\b"), target), QByteArray("\x08"));
    QCOMPARE(keyBytes(Qt::Key_Backspace, kCtrl, QString(), target), QByteArray("\x7f"));
  }

  // A host that set line feed/new line mode (LNM, CSI 20 h) gets CR LF for Return.
  void returnInNewLineMode() {
    KeyTarget target = host();
    target.modes.lineFeedNewLine = true;
    QCOMPARE(keyBytes(Qt::Key_Return, kNone, QStringLiteral("\r"), target), QByteArray("\r\n"));
    QCOMPARE(keyBytes(Qt::Key_Enter, kNone, QStringLiteral("\r"), target), QByteArray("\r\n"));
  }

  // Brackets go around text from which the closing sequence has been removed. One pass is not
  // enough: in the longest case, taking out the inner ESC [201~ joins ESC [20 and 1~ into a new
  // one, so removal has to go on until none is left and abc remains.
  void pastes() {
    KeyTarget target = host();
    QCOMPARE(pastedBytes("ls\r", target), QByteArray("ls\r"));
    target.modes.bracketedPaste = true;
    QCOMPARE(pastedBytes("ls\r", target), QByteArray("\x1b[200~ls\r\x1b[201~"));
    // The text cannot close the bracket, not even by the bytes around one taken out.
    QCOMPARE(pastedBytes("a\x1b[201~b\x1b[20\x1b[201~1~c", target), QByteArray("\x1b[200~abc\x1b[201~"));
    // Left at its default profile instead of being set to Xterm, this target gets the text without
    // brackets although the mode is on, so the mode alone does not decide.
    KeyTarget service;
    service.modes.bracketedPaste = true;
    QCOMPARE(pastedBytes("ls\r", service), QByteArray("ls\r"));
  }

  // The mouse as xterm reports it (ctlseqs, "Mouse Tracking"), a sequence of events a row.
  void mouseReports_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QByteArray>("reports");
    using Mouse = InputModes::Mouse;
    using Encoding = InputModes::MouseEncoding;
    const auto row = [](const char* name, Mouse mode, Encoding encoding, const char* events,
                        QByteArray reports) {
      QTest::newRow(name) << int(mode) << int(encoding) << QString::fromLatin1(events) << reports;
    };
    // Events: p/r press/release of button L, M or R, m motion, u/d wheel, at column,row; ^ Ctrl, ! Alt.
    row("nothing while off", Mouse::Off, Encoding::Sgr, "pL0,0 rL0,0 u0,0", "");
    // The default encoding puts three bytes after ESC [M, for button, column and row, each with 32
    // added and cells counted from 1. Left at 0,0 is 0 + 32, a space, then 1 + 32 twice, !!. A
    // release is sent as button 3, #, and does not name the button.
    row("press and release", Mouse::PressRelease, Encoding::Default, "pL0,0 rL0,0", "\x1b[M !!\x1b[M#!!");
    // Right is 2, Alt adds 8 and Ctrl 16, so 26 + 32 = 58 is a colon; column 9 gives 9 + 1 + 32 =
    // 42, an asterisk, and row 4 gives 37, a percent sign.
    row("right button with Ctrl and Alt", Mouse::PressRelease, Encoding::Default, "p^!R9,4", "\x1b[M:*%");
    row("the wheel", Mouse::PressRelease, Encoding::Default, "u1,2 d1,2", "\x1b[M`\"#\x1b[Ma\"#");
    row("no motion without 1002", Mouse::PressRelease, Encoding::Sgr, "pL1,1 mL2,1", "\x1b[<0;2;2M");
    // Mode 9 leaves out the modifiers, the release and the wheel: Right with Ctrl is just 2 + 32 =
    // 34, a double quote.
    row("presses only (9)", Mouse::Press, Encoding::Default, "p^R0,0 rR0,0 u0,0", "\x1b[M\"!!");
    // SGR writes decimal numbers without the added 32 and keeps the button on release, which the
    // final m tells from a press.
    row("SGR", Mouse::PressRelease, Encoding::Sgr, "pM10,5 rM10,5", "\x1b[<1;11;6M\x1b[<1;11;6m");
    row("urxvt", Mouse::PressRelease, Encoding::Urxvt, "pL10,5 rL10,5", "\x1b[32;11;6M\x1b[35;11;6M");
    row("SGR wheel", Mouse::PressRelease, Encoding::Sgr, "u3,3 d3,3", "\x1b[<64;4;4M\x1b[<65;4;4M");
    // Motion adds 32 to the held button, here 0. The move to 1,1 and the second one to 2,1 stay in
    // the last cell, and the move after the release has no button held, so none of the three is
    // reported.
    row("drag with 1002, one report a cell", Mouse::ButtonMotion, Encoding::Sgr,
        "pL1,1 m1,1 m2,1 m2,1 rL2,1 m3,1", "\x1b[<0;2;2M\x1b[<32;3;2M\x1b[<0;3;2m");
    // With no button held, motion is 32 + 3 = 35.
    row("all motion with 1003", Mouse::AnyMotion, Encoding::Sgr, "m4,0 m4,0 m5,0",
        "\x1b[<35;5;1M\x1b[<35;6;1M");
    // Column 222 becomes 222 + 33 = 255, the largest value a byte holds; row 223 would be 256 and
    // is sent as 0. The explicit length keeps that NUL.
    row("xterm's bytes end at 222", Mouse::PressRelease, Encoding::Default, "pL222,223",
        QByteArray("\x1b[M \xff\0", 6));
    // 94 + 33 = 127 is still one byte, and 95 + 33 = 128 takes two. Column 2015 gives 2048, past
    // what two UTF-8 bytes can hold, and is sent as 0.
    row("UTF-8 past 94", Mouse::PressRelease, Encoding::Utf8, "pL94,95 pL2015,0",
        QByteArray("\x1b[M \x7f\xc2\x80\x1b[M \0!", 13));
  }
  void mouseReports() {
    QFETCH(int, mode);
    QFETCH(int, encoding);
    QFETCH(QString, events);
    QFETCH(QByteArray, reports);
    InputModes modes;
    modes.mouse = InputModes::Mouse(mode);
    modes.mouseEncoding = InputModes::MouseEncoding(encoding);
    // One object serves the whole row, since the held button and the last cell have to be
    // remembered between events.
    MouseReports mouse;
    QByteArray got;
    for (QString event : events.split(u' ', Qt::SkipEmptyParts)) {
      const QChar kind = event.at(0);
      event.remove(0, 1);
      Qt::KeyboardModifiers modifiers;
      // Modifiers stand before the button letter, in either order: p^!R9,4 is a press that loses ^
      // and !, then R, and leaves 9,4 as the cell.
      for (; event.startsWith(u'^') || event.startsWith(u'!'); event.remove(0, 1))
        modifiers |= event.startsWith(u'^') ? kCtrl : kAlt;
      MouseReports::Button button = MouseReports::Left;
      // A letter on a motion event is read just to be removed, so that the cell can be parsed;
      // motion is given no button and has to go by the earlier press.
      if (kind == u'p' || kind == u'r' || (kind == u'm' && event.at(0).isLetter())) {
        button = event.at(0) == u'L' ? MouseReports::Left
                                     : (event.at(0) == u'M' ? MouseReports::Middle : MouseReports::Right);
        event.remove(0, 1);
      }
      const QStringList at = event.split(u',');
      const QPoint cell(at.at(0).toInt(), at.at(1).toInt());
      if (kind == u'p') got += mouse.press(button, cell, modifiers, modes);
      if (kind == u'r') got += mouse.release(button, cell, modifiers, modes);
      if (kind == u'm') got += mouse.motion(cell, modifiers, modes);
      if (kind == u'u' || kind == u'd') got += mouse.wheel(kind == u'u', cell, modifiers, modes);
    }
    QCOMPARE(got, reports);
  }
};

QUORRIN_TEST(TestKeyBytes);
#include "tst_key_bytes.moc"
