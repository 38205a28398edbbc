#include "common/pseudo_terminal.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "core/clock.h"
#include "core/settings.h"
#include "settings/dialog_placement.h"
#include "settings/fake_line.h"
#include "settings/set_modem.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kTone = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
const QString kPulse = QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ");
const QString kMissingPath = QStringLiteral("/dev/quorrin-missing");

// What stands behind a port number.
enum Device { Sim, Missing, Busy, Picky };

class CountingSimLine final : public SimLine {
 public:
  explicit CountingSimLine(int& opens) : opens_(opens) {}
  CommResult open(const LineParameters& parameters) override {
    ++opens_;
    return SimLine::open(parameters);
  }

 private:
  int& opens_;
};

// The component with the devices the test puts behind COM1..COM4, opened as
// the main window's load step opens it, and the dialog on top. The save and
// hang-up the dialog calls are recorded in order.
struct Rig {
  std::array<Device, 5> devices{Sim, Sim, Sim, Sim, Sim};  // by port number; 0 unused
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<SerialLine> otherOwner;  // holds the pseudo-terminal of a busy port
  SystemClock clock;
  ScriptedDialogs dialogs;
  Settings settings = Settings::defaults();
  int simOpens = 0;
  QStringList events;
  bool waitCursorInHangUp = false;
  bool buttonsOffInHangUp = false;
  bool stayedOpenInHangUp = false;
  std::unique_ptr<Comm> comm;
  std::unique_ptr<Set_Modem> dialog;

  void start() {
    if (std::find(devices.begin(), devices.end(), Busy) != devices.end()) {
      pty = std::make_unique<PseudoTerminal>();
      QVERIFY(pty->isValid());
      otherOwner = std::make_unique<SerialLine>(pty->slavePath());
      QVERIFY(!otherOwner->open(LineParameters{}));
    }
    comm = std::make_unique<Comm>(
        [this](int port) -> std::unique_ptr<Line> {
          switch (devices.at(static_cast<size_t>(port))) {
            case Sim:
              return std::make_unique<CountingSimLine>(simOpens);
            case Missing:
              return std::make_unique<SerialLine>(kMissingPath);
            case Busy:
              return std::make_unique<SerialLine>(pty->slavePath());
            case Picky:
              return std::make_unique<FakeLine>(QList<int>{57600});
          }
          return nullptr;
        },
        clock);
    QVERIFY(!comm->setLineSettings(settings.PortSettings));
    comm->setPortNumber(settings.CommPort);
    QVERIFY(!comm->OpenPort());
  }

  void open() {
    dialog = std::make_unique<Set_Modem>(
        settings, *comm, dialogs,
        [this] {
          events << QStringLiteral("save COM%1 %2 %3 \"%4\"")
                        .arg(settings.CommPort)
                        .arg(settings.PortSettings, settings.DialType, settings.ModemInit);
          return true;
        },
        [this] {
          events << QStringLiteral("hang up");
          waitCursorInHangUp = dialog->cursor().shape() == Qt::WaitCursor;
          buttonsOffInHangUp = !button("Command1")->isEnabled() && !button("Command2")->isEnabled();
          dialog->reject();
          stayedOpenInHangUp = dialog->isVisible();
        });
    dialog->show();
  }

  QPushButton* button(const char* name) const {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  void click(const QString& name) const {
    if (name.isEmpty()) return;
    auto* control = dialog->findChild<QAbstractButton*>(name);
    QVERIFY2(control, qPrintable(name));
    control->click();
  }
  QLineEdit* command() const { return dialog->findChild<QLineEdit*>(QStringLiteral("Text3")); }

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

QStringList firstLines(const ScriptedDialogs& dialogs) {
  QStringList lines;
  for (const ScriptedDialogs::Record& r : dialogs.records()) lines << r.text.section(QLatin1Char('\n'), 0, 0);
  return lines;
}

}  // namespace

class TestSetModem : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void placement_data();
  void placement();
  void window();
  void load_data();
  void load();
  void okReopensSavesAndHangsUp_data();
  void okReopensSavesAndHangsUp();
  void refusedChoice_data();
  void refusedChoice();
  void okAgainAfterARefusedSpeed();
  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void commandTheFileCannotHold_data();
  void commandTheFileCannotHold();
};

void TestSetModem::placement_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QSize>("client");
  QTest::addColumn<QPoint>("expected");
  QTest::newRow("even room") << QRect(0, 0, 1024, 768) << QSize(424, 232) << QPoint(300, 268);
  QTest::newRow("odd room drops the half") << QRect(0, 0, 1024, 768) << QSize(423, 231) << QPoint(300, 268);
  QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(280, 200) << QPoint(2420, 412);
  QTest::newRow("wider than the screen") << QRect(0, 0, 640, 480) << QSize(643, 100) << QPoint(-1, 190);
}

void TestSetModem::placement() {
  QFETCH(QRect, screen);
  QFETCH(QSize, client);
  QFETCH(QPoint, expected);
  QCOMPARE(centredPosition(screen, client), expected);
}

void TestSetModem::window() {
  Rig rig;
  rig.start();
  Set_Modem dialog(rig.settings, *rig.comm, rig.dialogs, {}, {});
  QCOMPARE(dialog.objectName(), QStringLiteral("Set_Modem"));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("モデムの設定"));
  QVERIFY(dialog.isModal());
  QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
  QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(dialog.pos(), centredPosition(dialog.screen()->geometry(), dialog.size()));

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
  QTest::newRow("values outside the choices")
      << QStringLiteral("1200,n,8,1") << 5 << QStringLiteral("ﾄｰﾝ") << QStringList{};
  QTest::newRow("2400 written with a capital N")
      << QStringLiteral("2400,N,8,1") << 2 << kTone << QStringList{u"Option5"_s, u"com2"_s};
}

void TestSetModem::load() {
  QFETCH(QString, portSettings);
  QFETCH(int, commPort);
  QFETCH(QString, dialType);
  QFETCH(QStringList, marked);
  Rig rig;
  rig.start();
  rig.settings.PortSettings = portSettings;
  rig.settings.CommPort = static_cast<qint16>(commPort);
  rig.settings.DialType = dialType;
  rig.settings.ModemInit = QStringLiteral("&K3\\N0");
  rig.open();
  QCOMPARE(rig.marked(), sorted(marked));
  QCOMPARE(rig.command()->text(), QStringLiteral("&K3\\N0"));
}

void TestSetModem::okReopensSavesAndHangsUp_data() {
  QTest::addColumn<QString>("portSettings");
  QTest::addColumn<QString>("dialType");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("saved");
  QTest::addColumn<int>("port");

  QTest::newRow("nothing changed") << QStringLiteral("57600,n,8,1") << kTone << QStringList{} << QString()
                                   << QStringLiteral("save COM1 57600,n,8,1 ﾄｰﾝﾀﾞｲﾔﾙ \"\"") << 1;
  QTest::newRow("every choice changed")
      << QStringLiteral("57600,n,8,1") << kTone << QStringList{u"com2"_s, u"S19200"_s, u"Option6"_s}
      << QStringLiteral("&K3") << QStringLiteral("save COM2 19200,n,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \"&K3\"") << 2;
  QTest::newRow("stored values outside the choices are kept")
      << QStringLiteral("1200,n,8,1") << QStringLiteral("?") << QStringList{} << QString()
      << QStringLiteral("save COM1 1200,n,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \"\"") << 1;
  QTest::newRow("2400 with a capital N is applied as stored")
      << QStringLiteral("2400,N,8,1") << kPulse << QStringList{u"com3"_s} << QStringLiteral(" X4 ")
      << QStringLiteral("save COM3 2400,N,8,1 ﾊﾟﾙｽﾀﾞｲﾔﾙ \" X4 \"") << 3;
}

void TestSetModem::okReopensSavesAndHangsUp() {
  QFETCH(QString, portSettings);
  QFETCH(QString, dialType);
  QFETCH(QStringList, clicks);
  QFETCH(QString, command);
  QFETCH(QString, saved);
  QFETCH(int, port);
  Rig rig;
  rig.settings.PortSettings = portSettings;
  rig.settings.DialType = dialType;
  rig.start();
  rig.open();
  for (const QString& name : clicks) rig.click(name);
  rig.command()->setText(command);
  const int opensBefore = rig.simOpens;

  rig.click(QStringLiteral("Command1"));

  QCOMPARE(rig.events, (QStringList{saved, QStringLiteral("hang up")}));
  QCOMPARE(rig.simOpens, opensBefore + 1);
  QVERIFY(rig.comm->PortOpen());
  QCOMPARE(rig.comm->PortNumber(), port);
  QCOMPARE(rig.comm->LineSettings(), rig.settings.PortSettings);
  QVERIFY(rig.waitCursorInHangUp);
  QVERIFY(rig.buttonsOffInHangUp);
  QVERIFY(rig.stayedOpenInHangUp);
  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
  QCOMPARE(rig.dialog->cursor().shape(), Qt::ArrowCursor);
  QCOMPARE(rig.dialogs.count(), 0);
}

void TestSetModem::refusedChoice_data() {
  QTest::addColumn<int>("startPort");
  QTest::addColumn<QString>("startSpeed");
  QTest::addColumn<int>("badPort");
  QTest::addColumn<int>("badDevice");
  QTest::addColumn<bool>("com1Missing");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("marked");
  QTest::addColumn<QString>("recordAfterError");
  QTest::addColumn<QString>("component");  // port, open or closed, line settings
  QTest::addColumn<QString>("recordAfterCancel");

  const QString portError = QStringLiteral("ポートの設定が違います。");
  const QString speedError = QStringLiteral("ＤＴＥ速度の設定が間違っています。");
  QTest::newRow("missing device") << 1 << QStringLiteral("57600,n,8,1") << 3 << int(Missing) << false
                                  << QStringList{u"com3"_s} << QStringList{portError}
                                  << QStringList{u"com1"_s, u"S57600"_s, u"Option6"_s}
                                  << QStringLiteral("COM3 57600,n,8,1")
                                  << QStringLiteral("COM1 open 57600,n,8,1")
                                  << QStringLiteral("COM1 57600,n,8,1");
  QTest::newRow("busy device") << 1 << QStringLiteral("57600,n,8,1") << 2 << int(Busy) << false
                               << QStringList{u"com2"_s, u"S9600"_s} << QStringList{portError}
                               << QStringList{u"com1"_s, u"S9600"_s, u"Option6"_s}
                               << QStringLiteral("COM2 57600,n,8,1")
                               << QStringLiteral("COM1 open 57600,n,8,1")
                               << QStringLiteral("COM1 57600,n,8,1");
  QTest::newRow("speed refused by the open port")
      << 1 << QStringLiteral("9600,n,8,1") << 4 << int(Picky) << false << QStringList{u"com4"_s, u"S57600"_s}
      << QStringList{speedError} << QStringList{u"com4"_s, u"S2400"_s, u"Option6"_s}
      << QStringLiteral("COM4 57600,n,8,1") << QStringLiteral("COM4 open 2400,n,8,1")
      << QStringLiteral("COM4 2400,n,8,1");
  QTest::newRow("speed refused when the port opens")
      << 1 << QStringLiteral("57600,n,8,1") << 4 << int(Picky) << false << QStringList{u"com4"_s}
      << QStringList{speedError} << QStringList{u"com4"_s, u"S2400"_s, u"Option6"_s}
      << QStringLiteral("COM4 57600,n,8,1") << QStringLiteral("COM4 open 2400,n,8,1")
      << QStringLiteral("COM4 2400,n,8,1");
  QTest::newRow("COM1 cannot be opened either")
      << 2 << QStringLiteral("57600,n,8,1") << 3 << int(Missing) << true << QStringList{u"com3"_s}
      << QStringList{portError,
                     QStringLiteral("COM1 (/dev/quorrin-missing) も開けませんでした。（エラー 8002）")}
      << QStringList{u"com1"_s, u"S57600"_s, u"Option6"_s} << QStringLiteral("COM3 57600,n,8,1")
      << QStringLiteral("COM1 closed 57600,n,8,1") << QStringLiteral("COM1 57600,n,8,1");
}

void TestSetModem::refusedChoice() {
  QFETCH(int, startPort);
  QFETCH(QString, startSpeed);
  QFETCH(int, badPort);
  QFETCH(int, badDevice);
  QFETCH(bool, com1Missing);
  QFETCH(QStringList, clicks);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, marked);
  QFETCH(QString, recordAfterError);
  QFETCH(QString, component);
  QFETCH(QString, recordAfterCancel);
  Rig rig;
  rig.devices.at(static_cast<size_t>(badPort)) = static_cast<Device>(badDevice);
  if (com1Missing) rig.devices[1] = Missing;
  rig.settings.CommPort = static_cast<qint16>(startPort);
  rig.settings.PortSettings = startSpeed;
  rig.start();
  rig.open();
  for (const QString& name : clicks) rig.click(name);
  rig.click(QStringLiteral("Option6"));
  rig.command()->setText(QStringLiteral("&K3"));
  const auto record = [&rig] {
    return QStringLiteral("COM%1 %2").arg(rig.settings.CommPort).arg(rig.settings.PortSettings);
  };

  rig.click(QStringLiteral("Command1"));

  QCOMPARE(firstLines(rig.dialogs), messages);
  for (const ScriptedDialogs::Record& r : rig.dialogs.records()) {
    QCOMPARE(r.icon, Dialogs::Icon::Critical);
    QCOMPARE(r.title, QStringLiteral("入力エラーです"));
    QCOMPARE(r.buttons, Dialogs::Buttons::Ok);
  }
  QVERIFY(rig.dialog->isVisible());
  QCOMPARE(rig.marked(), sorted(marked));
  QCOMPARE(record(), recordAfterError);
  QCOMPARE(rig.settings.DialType, kTone);
  QCOMPARE(rig.settings.ModemInit, QString());
  QCOMPARE(QStringLiteral("COM%1 %2 %3")
               .arg(rig.comm->PortNumber())
               .arg(rig.comm->PortOpen() ? QStringLiteral("open") : QStringLiteral("closed"),
                    rig.comm->LineSettings()),
           component);
  QVERIFY(rig.events.isEmpty());

  rig.click(QStringLiteral("Command2"));
  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(record(), recordAfterCancel);
  QVERIFY(rig.events.isEmpty());
}

void TestSetModem::okAgainAfterARefusedSpeed() {
  Rig rig;
  rig.devices[4] = Picky;
  rig.settings.PortSettings = QStringLiteral("9600,n,8,1");
  rig.start();
  rig.open();
  rig.click(QStringLiteral("com4"));
  rig.click(QStringLiteral("S57600"));
  rig.click(QStringLiteral("Command1"));
  QCOMPARE(rig.dialogs.count(), 1);

  rig.click(QStringLiteral("S38400"));
  rig.click(QStringLiteral("Command1"));
  QCOMPARE(rig.events,
           (QStringList{QStringLiteral("save COM4 38400,n,8,1 ﾄｰﾝﾀﾞｲﾔﾙ \"\""), QStringLiteral("hang up")}));
  QCOMPARE(rig.comm->LineSettings(), QStringLiteral("38400,n,8,1"));
  QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
  QCOMPARE(rig.dialogs.count(), 1);
}

void TestSetModem::cancelChangesNothing_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("ｷｬﾝｾﾙ") << 0;
  QTest::newRow("close box") << 1;
  QTest::newRow("Escape") << 2;
}

void TestSetModem::cancelChangesNothing() {
  QFETCH(int, how);
  Rig rig;
  rig.start();
  const Settings before = rig.settings;
  rig.open();
  for (const char* name : {"com2", "S2400", "Option6"}) rig.click(QString::fromLatin1(name));
  rig.command()->setText(QStringLiteral("&K3"));
  const int opensBefore = rig.simOpens;

  if (how == 0) rig.click(QStringLiteral("Command2"));
  if (how == 1) rig.dialog->close();
  if (how == 2) QTest::keyClick(rig.dialog.get(), Qt::Key_Escape);

  QVERIFY(!rig.dialog->isVisible());
  QCOMPARE(rig.dialog->result(), int(QDialog::Rejected));
  QVERIFY(rig.settings == before);
  QCOMPARE(rig.simOpens, opensBefore);
  QCOMPARE(rig.comm->PortNumber(), 1);
  QVERIFY(rig.events.isEmpty());
  QCOMPARE(rig.dialogs.count(), 0);
}

void TestSetModem::commandTheFileCannotHold_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("message");
  QTest::newRow("double quote") << QStringLiteral("AT\"X")
                                << QStringLiteral("「追加コマンド」に \"（ダブルクォート）は使えません。");
  QTest::newRow("no Shift_JIS bytes")
      << QStringLiteral("&K3 \u00e9")
      << QStringLiteral("「追加コマンド」にシフトJIS で表せない文字があります。");
}

void TestSetModem::commandTheFileCannotHold() {
  QFETCH(QString, command);
  QFETCH(QString, message);
  Rig rig;
  rig.start();
  const Settings before = rig.settings;
  rig.open();
  rig.click(QStringLiteral("com2"));
  rig.command()->setText(command);
  const int opensBefore = rig.simOpens;

  rig.click(QStringLiteral("Command1"));

  QCOMPARE(firstLines(rig.dialogs), QStringList{message});
  QVERIFY(rig.dialog->isVisible());
  QVERIFY(rig.settings == before);
  QCOMPARE(rig.simOpens, opensBefore);
  QCOMPARE(rig.comm->PortNumber(), 1);
  QVERIFY(rig.events.isEmpty());

  // Cancelling afterwards is a plain cancel: nothing was refused by the port.
  rig.click(QStringLiteral("Command2"));
  QVERIFY(rig.settings == before);
}

QUORRIN_TEST(TestSetModem);
#include "tst_set_modem.moc"
