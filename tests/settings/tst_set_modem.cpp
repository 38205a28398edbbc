/*
 * Tests the modem settings dialog and the function that applies its choice to the line, each apart
 * from the other. The dialog tests show a Set_Modem with scripted message boxes, work its controls
 * and look at the ModemChoice it emits or at how it takes a hand-made ModemOutcome. The apply
 * tests give applyModemChoice a real Comm whose lines are FakeLine objects picked by port number,
 * then compare the outcome, the settings record and the state of the component. Choices and
 * records are flattened to one line of text, so that a table row can hold the expected result.
 */
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/settings.h"
#include "platform/option_groups.h"
#include "settings/dialog_placement.h"
#include "settings/fake_line.h"
#include "settings/modem_choice.h"
#include "settings/set_modem.h"
#include "terminal/comm.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The record stores these half-width spellings, while the option captions checked in window() are
// full-width. They are matched whole: load_data() expects the shorter "ﾄｰﾝ" to mark neither
// option.
const QString kTone = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
const QString kPulse = QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ");
// apply() expects these as the first line of a message; refusalShown() passes them in as whole
// messages.
const QString kPortError = QStringLiteral("ポートの設定が違います。");
const QString kSpeedError = QStringLiteral("ＤＴＥ速度の設定が間違っています。");

// The three strings go into one arg() call, which fills their places in a single pass, so a "%1"
// typed in the command stays as typed. The quotes make leading and trailing blanks of the command
// visible, as in " X4 ".
QString describe(const ModemChoice& c) {
  return QStringLiteral("COM%1 %2 %3 \"%4\"").arg(c.port).arg(c.lineSettings, c.dialType, c.modemInit);
}

// Going through modemChoiceOf gives a record the same text form as a choice, with the same four
// values.
QString describe(const Settings& s) { return describe(modemChoiceOf(s)); }

// What stands behind a port number.
enum Device { Modem, Missing, Busy, Picky };

// The component with the devices the test puts behind COM1..COM4, opened as
// the main window's load step opens it from the record.
struct Port {
  // The line factory reads this at each call, so a device has to be set before Comm asks for that
  // port's line; the tests do it before start().
  std::array<Device, 5> devices{Modem, Modem, Modem, Modem, Modem};  // by port number; 0 unused
  VirtualClock clock;
  Settings settings = Settings::defaults();
  // One total for all ports. Only the Modem and Picky lines get its address, since the other two
  // refuse every opening.
  int opens = 0;
  // Declared last so that it is destroyed first: its lines point to opens, and its factory holds
  // this Port. For the same reason a Port must stay where it is once start() has run.
  std::unique_ptr<Comm> comm;

  // Brings the component to the state a test begins from: settings applied, port chosen and open.
  // The test fills in devices and settings first, because they are read here.
  void start() {
    comm = std::make_unique<Comm>(
        [this](int port) -> std::unique_ptr<Line> {
          // at() throws for a port number above 4 instead of reading past the array.
          switch (devices.at(static_cast<size_t>(port))) {
            case Modem:
              return std::make_unique<FakeLine>(u"fake-modem"_s, FakeLine::Refusals{}, &opens);
            // With an open error set, FakeLine::open() returns it before it looks at the speed, so
            // the empty speed list plays no part in an opening.
            case Missing:
              return std::make_unique<FakeLine>(
                  u"/dev/quorrin-missing"_s,
                  FakeLine::Refusals{
                      .open = CommError{CommError::PortMissing, u"そのような装置はありません。"_s},
                      .speeds = {}});
            case Busy:
              return std::make_unique<FakeLine>(
                  u"/dev/quorrin-busy"_s,
                  FakeLine::Refusals{.open = CommError{CommError::PortUnavailable, u"使用中です。"_s},
                                     .speeds = {}});
            // Takes every speed but 57600. A refused opening is not counted, because FakeLine
            // checks the speed before it raises the counter.
            case Picky:
              return std::make_unique<FakeLine>(u"fake-picky-modem"_s,
                                                FakeLine::Refusals{.open = {}, .speeds = {57600}}, &opens);
          }
          // Reached only for a value that is none of the four devices, which the cast from int in
          // apply() would allow.
          return nullptr;
        },
        clock);
    // Both calls return an error or nothing, hence the negation. The line settings go in before
    // the opening, so the port opens with the speed of the record.
    QVERIFY(!comm->setLineSettings(settings.PortSettings));
    comm->setPortNumber(settings.CommPort);
    QVERIFY(!comm->OpenPort());
  }

  // Asks Comm itself and not the record, so that apply() can check the two separately and notice
  // when they disagree.
  QString component() const {
    return QStringLiteral("COM%1 %2 %3")
        .arg(comm->PortNumber())
        .arg(comm->PortOpen() ? u"open"_s : u"closed"_s, comm->LineSettings());
  }
};

// The dialog shown with a choice; what its OK hands over is kept.
struct Shown {
  ScriptedDialogs dialogs;
  // Declared after dialogs, which it is built with, so that the message boxes outlive it.
  std::unique_ptr<Set_Modem> dialog;
  QList<ModemChoice> chosen;

  // The signal is connected before the dialog is shown, so no choice is missed. The connection
  // holds this object's address, so a Shown must not be moved.
  explicit Shown(const ModemChoice& choice) {
    dialog = std::make_unique<Set_Modem>(choice, dialogs);
    QObject::connect(dialog.get(), &Set_Modem::chosen, [this](const ModemChoice& c) { chosen << c; });
    dialog->show();
  }

  QPushButton* button(const char* name) const {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Looks for QAbstractButton, so one call serves both the options and the push buttons. A wrong
  // name fails the test and returns before the null pointer is used. A disabled button ignores
  // click().
  void click(const QString& name) const {
    auto* control = dialog->findChild<QAbstractButton*>(name);
    QVERIFY2(control, qPrintable(name));
    control->click();
  }
  QLineEdit* command() const { return dialog->findChild<QLineEdit*>(QStringLiteral("Text3")); }

  // Gathers the checked options of all groups together; an empty list means that no group has a
  // mark. Sorting makes the result independent of the order in which the widgets were created, so
  // expected lists go through sorted() as well. Capitals sort first: Option6, S2400, com4.
  QStringList marked() const {
    QStringList names;
    for (QRadioButton* option : dialog->findChildren<QRadioButton*>())
      if (option->isChecked()) names << option->objectName();
    names.sort();
    return names;
  }
};

QStringList sorted(QStringList names) {
  names.sort();
  return names;
}

// Cuts each text at its first line break: "a\nb" gives "a", and a text without a break comes back
// whole. Tests using it fix the opening line and leave the rest of a message free.
QStringList firstLines(const QStringList& texts) {
  QStringList lines;
  for (const QString& text : texts) lines << text.section(QLatin1Char('\n'), 0, 0);
  return lines;
}

// The same for the message boxes shown so far, in the order they appeared.
QStringList firstLines(const ScriptedDialogs& dialogs) {
  QStringList texts;
  for (const ScriptedDialogs::Record& r : dialogs.records()) texts << r.text;
  return firstLines(texts);
}

}  // namespace

// Qt Test runs the private slots as tests and fills the table of each from the slot of the same
// name ending in _data, so the two names must change together.
class TestSetModem : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void placement_data();
  void placement();
  void window();
  void load_data();
  void load();
  void okHandsOverTheChoice_data();
  void okHandsOverTheChoice();
  void cancelHandsOverNothing_data();
  void cancelHandsOverNothing();
  void commandTheFileCannotHold_data();
  void commandTheFileCannotHold();
  void refusalShown_data();
  void refusalShown();
  void finishResetsUnderTheHourglass();
  void apply_data();
  void apply();
  void applyAgainAfterARefusedSpeed();
  void tabLandsOnTheChosenOption();
};

// The expected point is the screen's corner plus half the room left over: (1024 - 424) / 2 = 300
// and (768 - 232) / 2 = 268.
void TestSetModem::placement_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QSize>("client");
  QTest::addColumn<QPoint>("expected");
  QTest::newRow("even room") << QRect(0, 0, 1024, 768) << QSize(424, 232) << QPoint(300, 268);
  // The room is 601 by 537, and the halves 300.5 and 268.5 lose their fraction.
  QTest::newRow("odd room drops the half") << QRect(0, 0, 1024, 768) << QSize(423, 231) << QPoint(300, 268);
  // The screen's own offset counts: 1920 + (1280 - 280) / 2 = 2420.
  QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(280, 200) << QPoint(2420, 412);
  // The room is -3, and half of it is cut towards zero to -1, not rounded down to -2. The dialog
  // then hangs over both edges.
  QTest::newRow("wider than the screen") << QRect(0, 0, 640, 480) << QSize(643, 100) << QPoint(-1, 190);
}

void TestSetModem::placement() {
  QFETCH(QRect, screen);
  QFETCH(QSize, client);
  QFETCH(QPoint, expected);
  QCOMPARE(centredPosition(screen, client), expected);
}

// Checks what the constructor alone sets up; the dialog is not shown here, so its position must
// already be right.
void TestSetModem::window() {
  ScriptedDialogs dialogs;
  Set_Modem dialog(modemChoiceOf(Settings::defaults()), dialogs);
  QCOMPARE(dialog.objectName(), QStringLiteral("Set_Modem"));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("モデムの設定"));
  QVERIFY(dialog.isModal());
  // Equal limits keep the user from resizing the window.
  QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
  QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(dialog.pos(), centredPosition(dialog.screen()->geometry(), dialog.size()));

  // The sequence matters as well as the pairs: it becomes the expected tab order below, so an
  // entry moved here changes what the test demands.
  const QList<std::pair<const char*, const char*>> captions{
      {"com1", "ＣＯＭ１（標準）"}, {"com2", "ＣＯＭ２"},          {"com3", "ＣＯＭ３"},
      {"com4", "ＣＯＭ４"},         {"Option5", "トーンダイヤル"}, {"Option6", "パルスダイヤル"},
      {"S2400", "２４００"},        {"S4800", "４８００"},         {"S9600", "９６００"},
      {"S19200", "１９２００"},     {"S38400", "３８４００"},      {"S57600", "５７６００"},
      {"Command1", "OK"},           {"Command2", "ｷｬﾝｾﾙ"},
  };
  QStringList order;
  for (const auto& [name, caption] : captions) {
    auto* control = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(control, name);
    QCOMPARE(control->text(), QString::fromUtf8(caption));
    order << QString::fromLatin1(name);
  }
  QStringList frames;
  for (const QGroupBox* frame : dialog.findChildren<QGroupBox*>()) frames << frame->title();
  QCOMPARE(sorted(frames), sorted({QStringLiteral("ポート"), QStringLiteral("電話回線"),
                                   QStringLiteral("ＤＴＥ速度"), QStringLiteral("追加コマンド（省略可）")}));
  QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("Command1"))->isDefault());

  // The frames left to right, then the command box and the buttons.
  order.insert(order.indexOf(QStringLiteral("Command1")), QStringLiteral("Text3"));
  // Follows the focus chain from the first option and notes the listed controls, skipping widgets
  // such as frames. The chain is a ring, so the guard of 100 steps ends the walk when a control is
  // missing; the comparison then fails instead of the loop running on.
  QStringList chain;
  QWidget* w = dialog.findChild<QWidget*>(order.first());
  for (int guard = 0; w && guard < 100 && chain.size() < order.size(); ++guard, w = w->nextInFocusChain())
    if (order.contains(w->objectName())) chain << w->objectName();
  QCOMPARE(chain, order);
}

void TestSetModem::load_data() {
  QTest::addColumn<QString>("portSettings");
  QTest::addColumn<int>("commPort");
  QTest::addColumn<QString>("dialType");
  QTest::addColumn<QStringList>("marked");
  QTest::newRow("a fresh installation")
      << QStringLiteral("57600,n,8,1") << 1 << kTone << QStringList{u"S57600"_s, u"Option5"_s, u"com1"_s};
  QTest::newRow("pulse on COM4 at 2400")
      << QStringLiteral("2400,n,8,1") << 4 << kPulse << QStringList{u"S2400"_s, u"Option6"_s, u"com4"_s};
  // None of the three values has an option: no 1200, no COM5 and no such dial type. Each group
  // then stays without a mark instead of falling back to a default.
  QTest::newRow("values outside the choices")
      << QStringLiteral("1200,n,8,1") << 5 << QStringLiteral("ﾄｰﾝ") << QStringList{};
  // The stored text is matched with its case, so "2400,N,8,1" does not mark the 2400 option, while
  // port and dial type are marked as usual.
  QTest::newRow("2400 written with a capital N")
      << QStringLiteral("2400,N,8,1") << 2 << kTone << QStringList{u"Option5"_s, u"com2"_s};
}

void TestSetModem::load() {
  QFETCH(QString, portSettings);
  QFETCH(int, commPort);
  QFETCH(QString, dialType);
  QFETCH(QStringList, marked);
  Settings settings = Settings::defaults();
  settings.PortSettings = portSettings;
  settings.CommPort = static_cast<qint16>(commPort);
  settings.DialType = dialType;
  // The backslash and the ampersand must reach the command box unchanged.
  settings.ModemInit = QStringLiteral("&K3\\N0");
  Shown shown(modemChoiceOf(settings));
  QCOMPARE(shown.marked(), sorted(marked));
  QCOMPARE(shown.command()->text(), QStringLiteral("&K3\\N0"));
}

void TestSetModem::okHandsOverTheChoice_data() {
  QTest::addColumn<QString>("portSettings");
  QTest::addColumn<QString>("dialType");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("chosen");

  QTest::newRow("nothing changed") << QStringLiteral("57600,n,8,1") << kTone << QStringList{} << QString()
                                   << QStringLiteral("COM1 57600,n,8,1 ﾄｰﾝﾀﾞｲﾔﾙ \"\"");
  QTest::newRow("every choice changed")
      << QStringLiteral("57600,n,8,1") << kTone << QStringList{u"com2"_s, u"S19200"_s, u"Option6"_s}
      << QStringLiteral("&K3") << QStringLiteral("COM2 19200,n,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \"&K3\"");
  // With no speed marked, the stored line settings pass through as they are. The dial type does
  // not: with neither option marked it comes out as pulse.
  QTest::newRow("stored values outside the choices are kept")
      << QStringLiteral("1200,n,8,1") << QStringLiteral("?") << QStringList{} << QString()
      << QStringLiteral("COM1 1200,n,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \"\"");
  // Only the port is clicked, so the capital N survives, and so do the blanks around the command.
  QTest::newRow("2400 with a capital N is handed over as stored")
      << QStringLiteral("2400,N,8,1") << kPulse << QStringList{u"com3"_s} << QStringLiteral(" X4 ")
      << QStringLiteral("COM3 2400,N,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \" X4 \"");
}

// OK hands the choice over and waits, open, for the line's answer.
void TestSetModem::okHandsOverTheChoice() {
  QFETCH(QString, portSettings);
  QFETCH(QString, dialType);
  QFETCH(QStringList, clicks);
  QFETCH(QString, command);
  QFETCH(QString, chosen);
  Settings settings = Settings::defaults();
  settings.PortSettings = portSettings;
  settings.DialType = dialType;
  Shown shown(modemChoiceOf(settings));
  for (const QString& name : clicks) shown.click(name);
  shown.command()->setText(command);

  shown.click(QStringLiteral("Command1"));

  // The signal arrives during the click, so the list can be checked at once; exactly one entry
  // shows that OK emitted once.
  QCOMPARE(shown.chosen.size(), 1);
  QCOMPARE(describe(shown.chosen.constFirst()), chosen);
  QVERIFY(shown.dialog->isVisible());
  QCOMPARE(shown.dialogs.count(), 0);
}

// The number selects the way out of the dialog in the test below.
void TestSetModem::cancelHandsOverNothing_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("ｷｬﾝｾﾙ") << 0;
  QTest::newRow("close box") << 1;
  QTest::newRow("Escape") << 2;
}

void TestSetModem::cancelHandsOverNothing() {
  QFETCH(int, how);
  Shown shown(modemChoiceOf(Settings::defaults()));
  // Everything is changed first, so that a choice leaking out on cancel would have something to
  // carry.
  for (const char* name : {"com2", "S2400", "Option6"}) shown.click(QString::fromLatin1(name));
  shown.command()->setText(QStringLiteral("&K3"));

  if (how == 0) shown.click(QStringLiteral("Command2"));
  if (how == 1) shown.dialog->close();
  if (how == 2) QTest::keyClick(shown.dialog.get(), Qt::Key_Escape);

  QVERIFY(!shown.dialog->isVisible());
  QCOMPARE(shown.dialog->result(), int(QDialog::Rejected));
  QVERIFY(shown.chosen.isEmpty());
  // Changes are dropped without a question to the user.
  QCOMPARE(shown.dialogs.count(), 0);
}

void TestSetModem::commandTheFileCannotHold_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("message");
  QTest::newRow("double quote") << QStringLiteral("AT\"X")
                                << QStringLiteral("「追加コマンド」に \"（ダブルクォート）は使えません。");
  // The letter é has no code in Shift_JIS.
  QTest::newRow("no Shift_JIS bytes")
      << QStringLiteral("&K3 \u00e9")
      << QStringLiteral("「追加コマンド」にシフトJIS で表せない文字があります。");
}

// Refused before anything is handed over: the line is not touched.
void TestSetModem::commandTheFileCannotHold() {
  QFETCH(QString, command);
  QFETCH(QString, message);
  Shown shown(modemChoiceOf(Settings::defaults()));
  // A valid change is made along with the bad command, to show that the refusal holds back the
  // whole choice and not just the command.
  shown.click(QStringLiteral("com2"));
  shown.command()->setText(command);

  shown.click(QStringLiteral("Command1"));

  QCOMPARE(firstLines(shown.dialogs), QStringList{message});
  QCOMPARE(shown.dialogs.records().constFirst().icon, Dialogs::Icon::Critical);
  QCOMPARE(shown.dialogs.records().constFirst().title, QStringLiteral("入力エラーです"));
  QVERIFY(shown.dialog->isVisible());
  // The focus goes back to the command box, ready for the correction.
  QCOMPARE(shown.dialog->focusWidget(), shown.command());
  QVERIFY(shown.chosen.isEmpty());

  // The refused entry does not trap the user: cancel still closes the dialog with the bad text in
  // the box.
  shown.click(QStringLiteral("Command2"));
  QCOMPARE(shown.dialog->result(), int(QDialog::Rejected));
  QVERIFY(shown.chosen.isEmpty());
}

// The marks start from COM4, 57600 and pulse, which the test clicks. A fallback moves the mark of
// its own group only: the "port" row ends on com1 with S57600 and Option6 kept.
void TestSetModem::refusalShown_data() {
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<int>("fallbackPort");       // 0: none
  QTest::addColumn<QString>("fallbackSpeed");  // empty: none
  QTest::addColumn<QStringList>("marked");
  QTest::newRow("port") << QStringList{kPortError} << 1 << QString()
                        << QStringList{u"com1"_s, u"S57600"_s, u"Option6"_s};
  QTest::newRow("speed") << QStringList{kSpeedError} << 0 << u"2400,n,8,1"_s
                         << QStringList{u"com4"_s, u"S2400"_s, u"Option6"_s};
  QTest::newRow("COM1 cannot be opened either")
      << QStringList{kPortError, u"COM1 (/dev/quorrin-missing) も開けませんでした。（エラー 8002）"_s} << 1
      << QString() << QStringList{u"com1"_s, u"S57600"_s, u"Option6"_s};
  // With no message and no fallback no box appears and the marks stay, but the dialog must remain
  // open.
  QTest::newRow("any other error") << QStringList{} << 0 << QString()
                                   << QStringList{u"com4"_s, u"S57600"_s, u"Option6"_s};
}

// The line's refusal is told over the dialog, which marks what the line was
// put back on, keeps everything else as the user left it and stays open;
// OK again hands over the corrected choice.
void TestSetModem::refusalShown() {
  QFETCH(QStringList, messages);
  QFETCH(int, fallbackPort);
  QFETCH(QString, fallbackSpeed);
  QFETCH(QStringList, marked);
  Shown shown(modemChoiceOf(Settings::defaults()));
  for (const char* name : {"com4", "S57600", "Option6"}) shown.click(QString::fromLatin1(name));
  shown.command()->setText(QStringLiteral("&K3"));
  ModemOutcome outcome;
  outcome.messages = messages;
  // The table's 0 and empty text become unset optionals, so the dialog sees no fallback at all.
  if (fallbackPort) outcome.fallbackPort = fallbackPort;
  if (!fallbackSpeed.isEmpty()) outcome.fallbackLineSettings = fallbackSpeed;

  shown.dialog->showRefusal(outcome);

  QCOMPARE(shown.dialogs.records().size(), messages.size());
  // One box for each message, in order and with its whole text.
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const ScriptedDialogs::Record& r = shown.dialogs.records().at(i);
    QCOMPARE(r.text, messages.at(i));
    QCOMPARE(r.icon, Dialogs::Icon::Critical);
    QCOMPARE(r.title, QStringLiteral("入力エラーです"));
    QCOMPARE(r.buttons, Dialogs::Buttons::Ok);
  }
  QVERIFY(shown.dialog->isVisible());
  QCOMPARE(shown.marked(), sorted(marked));
  QCOMPARE(shown.command()->text(), QStringLiteral("&K3"));

  shown.click(QStringLiteral("S38400"));
  shown.click(QStringLiteral("Command1"));
  QCOMPARE(shown.chosen.size(), 1);
  QCOMPARE(shown.chosen.constFirst().lineSettings, QStringLiteral("38400,n,8,1"));
  // The port follows the mark that showRefusal left: 1 after a port fallback, otherwise the
  // clicked 4.
  QCOMPARE(shown.chosen.constFirst().port, fallbackPort ? fallbackPort : 4);
}

// The save and the modem reset serve events for a few seconds: meanwhile the
// dialog shows the hourglass, takes no clicks and cannot be cancelled.
void TestSetModem::finishResetsUnderTheHourglass() {
  Shown shown(modemChoiceOf(Settings::defaults()));
  bool waitCursor = false;
  bool buttonsOff = false;
  bool stayedOpen = false;
  // Stays -1 if finish() does not run the callback, so the comparison with 0 below also proves
  // that it ran.
  int chosenDuringReset = -1;

  // The findings are kept in locals and checked afterwards, because a failing QVERIFY in the
  // callback would leave only the callback and not the test.
  shown.dialog->finish([&] {
    waitCursor = shown.dialog->cursor().shape() == Qt::WaitCursor;
    buttonsOff = !shown.button("Command1")->isEnabled() && !shown.button("Command2")->isEnabled();
    // Tries both ways out while the work runs: reject(), where Escape also leads, and Return,
    // which would press the default OK button. The dialog must ignore both.
    shown.dialog->reject();
    QTest::keyClick(shown.dialog.get(), Qt::Key_Return);
    stayedOpen = shown.dialog->isVisible();
    chosenDuringReset = static_cast<int>(shown.chosen.size());
  });

  QVERIFY(waitCursor);
  QVERIFY(buttonsOff);
  QVERIFY(stayedOpen);
  QCOMPARE(chosenDuringReset, 0);
  // When the callback returns, the dialog closes by itself as accepted and the normal cursor is
  // back.
  QVERIFY(!shown.dialog->isVisible());
  QCOMPARE(shown.dialog->result(), int(QDialog::Accepted));
  QCOMPARE(shown.dialog->cursor().shape(), Qt::ArrowCursor);
}

void TestSetModem::apply_data() {
  QTest::addColumn<int>("startPort");
  QTest::addColumn<QString>("startSpeed");
  QTest::addColumn<int>("badPort");  // 0: every port has a modem
  QTest::addColumn<int>("badDevice");
  QTest::addColumn<bool>("com1Missing");
  QTest::addColumn<QString>("choice");  // port and speed; pulse dialling and "&K3"
  QTest::addColumn<bool>("applied");    // and so saved, and the modem reset
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<int>("fallbackPort");       // 0: none
  QTest::addColumn<QString>("fallbackSpeed");  // empty: none
  QTest::addColumn<QString>("record");
  QTest::addColumn<QString>("component");  // port, open or closed, line settings
  QTest::addColumn<int>("opened");         // openings the devices accepted

  // The ending of the record after a choice that was applied, with the dial type and command that
  // apply() passes.
  const QString pulseK3 = QStringLiteral(" ﾊﾟﾙｽﾀﾞｲﾔﾙ \"&K3\"");
  // The ending after a refusal: the values of a fresh record, which a refused choice must leave
  // alone.
  const QString untouched = QStringLiteral(" ﾄｰﾝﾀﾞｲﾔﾙ \"\"");
  QTest::newRow("nothing changed still reopens the port")
      << 1 << u"57600,n,8,1"_s << 0 << 0 << false << u"1 57600,n,8,1"_s << true << QStringList{} << 0
      << QString() << u"COM1 57600,n,8,1"_s + pulseK3 << u"COM1 open 57600,n,8,1"_s << 1;
  QTest::newRow("another port and speed")
      << 1 << u"57600,n,8,1"_s << 0 << 0 << false << u"2 19200,n,8,1"_s << true << QStringList{} << 0
      << QString() << u"COM2 19200,n,8,1"_s + pulseK3 << u"COM2 open 19200,n,8,1"_s << 1;
  QTest::newRow("a stored speed outside the choices is applied again")
      << 1 << u"1200,n,8,1"_s << 0 << 0 << false << u"1 1200,n,8,1"_s << true << QStringList{} << 0
      << QString() << u"COM1 1200,n,8,1"_s + pulseK3 << u"COM1 open 1200,n,8,1"_s << 1;
  QTest::newRow("2400 with a capital N is applied as stored")
      << 1 << u"2400,N,8,1"_s << 0 << 0 << false << u"3 2400,N,8,1"_s << true << QStringList{} << 0
      << QString() << u"COM3 2400,N,8,1"_s + pulseK3 << u"COM3 open 2400,N,8,1"_s << 1;
  // A refused choice leaves the record's port and speed on what the line was
  // put back on, and the dial type and command as they were; nothing is saved.
  QTest::newRow("missing device") << 1 << u"57600,n,8,1"_s << 3 << int(Missing) << false << u"3 57600,n,8,1"_s
                                  << false << QStringList{kPortError} << 1 << QString()
                                  << u"COM1 57600,n,8,1"_s + untouched << u"COM1 open 57600,n,8,1"_s << 1;
  // The refused choice also asked for 9600, but the record keeps 57600: port and speed fall back
  // together.
  QTest::newRow("busy device") << 1 << u"57600,n,8,1"_s << 2 << int(Busy) << false << u"2 9600,n,8,1"_s
                               << false << QStringList{kPortError} << 1 << QString()
                               << u"COM1 57600,n,8,1"_s + untouched << u"COM1 open 57600,n,8,1"_s << 1;
  // COM4 opens at the old 9600, which is the one opening counted. The switch to 57600 is refused
  // on the open line, and switching to 2400 does not count.
  QTest::newRow("speed refused by the open port")
      << 1 << u"9600,n,8,1"_s << 4 << int(Picky) << false << u"4 57600,n,8,1"_s << false
      << QStringList{kSpeedError} << 0 << u"2400,n,8,1"_s << u"COM4 2400,n,8,1"_s + untouched
      << u"COM4 open 2400,n,8,1"_s << 1;
  // Here the old speed is already 57600, so COM4 refuses the opening itself, uncounted. The one
  // opening is the later one at 2400.
  QTest::newRow("speed refused when the port opens")
      << 1 << u"57600,n,8,1"_s << 4 << int(Picky) << false << u"4 57600,n,8,1"_s << false
      << QStringList{kSpeedError} << 0 << u"2400,n,8,1"_s << u"COM4 2400,n,8,1"_s + untouched
      << u"COM4 open 2400,n,8,1"_s << 1;
  // Starts from COM2 because COM1 is missing too. Both refusals are told in order, the record
  // still moves to COM1, and the port stays closed with no opening counted.
  QTest::newRow("COM1 cannot be opened either")
      << 2 << u"57600,n,8,1"_s << 3 << int(Missing) << true << u"3 57600,n,8,1"_s << false
      << QStringList{kPortError, u"COM1 (/dev/quorrin-missing) も開けませんでした。（エラー 8002）"_s} << 1
      << QString() << u"COM1 57600,n,8,1"_s + untouched << u"COM1 closed 57600,n,8,1"_s << 0;
}

void TestSetModem::apply() {
  QFETCH(int, startPort);
  QFETCH(QString, startSpeed);
  QFETCH(int, badPort);
  QFETCH(int, badDevice);
  QFETCH(bool, com1Missing);
  QFETCH(QString, choice);
  QFETCH(bool, applied);
  QFETCH(QStringList, messages);
  QFETCH(int, fallbackPort);
  QFETCH(QString, fallbackSpeed);
  QFETCH(QString, record);
  QFETCH(QString, component);
  QFETCH(int, opened);
  Port line;
  // Devices and settings must be in place before start(), which opens the starting port.
  if (badPort) line.devices.at(static_cast<size_t>(badPort)) = static_cast<Device>(badDevice);
  if (com1Missing) line.devices[1] = Missing;
  line.settings.CommPort = static_cast<qint16>(startPort);
  line.settings.PortSettings = startSpeed;
  line.start();
  // Drops the opening made by start(), so that the count covers applyModemChoice alone.
  line.opens = 0;

  // Splits the text at its first blank: "2 19200,n,8,1" gives port 2 and line settings
  // "19200,n,8,1".
  const ModemOutcome outcome = applyModemChoice({.port = choice.section(u' ', 0, 0).toInt(),
                                                 .lineSettings = choice.section(u' ', 1),
                                                 .dialType = kPulse,
                                                 .modemInit = u"&K3"_s},
                                                line.settings, *line.comm);

  QCOMPARE(outcome.applied, applied);
  QCOMPARE(firstLines(outcome.messages), messages);
  QCOMPARE(outcome.fallbackPort.value_or(0), fallbackPort);
  QCOMPARE(outcome.fallbackLineSettings.value_or(QString()), fallbackSpeed);
  // The record and the component are compared separately, since a refusal has to leave both on the
  // same port and speed.
  QCOMPARE(describe(line.settings), record);
  QCOMPARE(line.component(), component);
  QCOMPARE(line.opens, opened);
}

// Choosing again after a refused speed stores and applies everything consistently.
void TestSetModem::applyAgainAfterARefusedSpeed() {
  Port line;
  line.devices[4] = Picky;
  line.settings.PortSettings = QStringLiteral("9600,n,8,1");
  line.start();
  ModemChoice choice{.port = 4, .lineSettings = u"57600,n,8,1"_s, .dialType = kTone, .modemInit = {}};
  // The first attempt must fail, or the second would not start from the fallback: COM4 open at
  // 2400.
  QVERIFY(!applyModemChoice(choice, line.settings, *line.comm).applied);

  // Only the speed changes; the port is still 4, now the current one, and the same Picky device
  // accepts 38400.
  choice.lineSettings = QStringLiteral("38400,n,8,1");
  const ModemOutcome outcome = applyModemChoice(choice, line.settings, *line.comm);

  QVERIFY(outcome.applied);
  QVERIFY(outcome.messages.isEmpty());
  QCOMPARE(describe(line.settings), QStringLiteral("COM4 38400,n,8,1 ﾄｰﾝﾀﾞｲﾔﾙ \"\""));
  QCOMPARE(line.component(), QStringLiteral("COM4 open 38400,n,8,1"));
}

// Tab into a group of options lands on the chosen one (the arrow keys choose
// among them); the group's box is no label of its options to a screen reader.
void TestSetModem::tabLandsOnTheChosenOption() {
  // Called before the dialog is built, so that it is in effect for the accessibility checks at the
  // end.
  nameOptionGroupsOnce();
  ScriptedDialogs dialogs;
  ModemChoice choice{.port = 1, .lineSettings = u"57600,n,8,1"_s, .dialType = kTone, .modemInit = {}};
  Set_Modem dialog(choice, dialogs);
  auto* speeds = dialog.findChild<QGroupBox*>(u"Frame3"_s);
  QStringList tabbed;
  for (QRadioButton* option : speeds->findChildren<QRadioButton*>())
    if (option->focusPolicy() & Qt::TabFocus) tabbed << option->text();
  // One tab stop for the whole group, the checked option; the others are reached with the arrow
  // keys.
  QCOMPARE(tabbed, QStringList{u"５７６００"_s});
  const QList<QRadioButton*> options = speeds->findChildren<QRadioButton*>();
  // The result is dereferenced unchecked, which relies on the choice above having an option for
  // its speed.
  QRadioButton* chosen =
      *std::find_if(options.begin(), options.end(), [](auto* o) { return o->isChecked(); });
  // Has to be a different option from the chosen one, or the tab stop would have nowhere to move.
  QRadioButton* other = options.first();
  other->click();
  QVERIFY(other->focusPolicy() & Qt::TabFocus);
  QVERIFY(!(chosen->focusPolicy() & Qt::TabFocus));
  // Qt keeps and owns this interface, so the test must not delete it.
  QAccessibleInterface* option = QAccessible::queryAccessibleInterface(other);
  QCOMPARE(option->role(), QAccessible::RadioButton);
  QCOMPARE(option->text(QAccessible::Name), other->text());
  QVERIFY(option->state().checked);
  // Without a label relation a screen reader takes the option's name from its own caption, as
  // compared above.
  QVERIFY(option->relations(QAccessible::Label).isEmpty());
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QUORRIN_TEST(TestSetModem);
#include "tst_set_modem.moc"
