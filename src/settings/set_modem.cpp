/*
 * Edits the modem port, speed, dial type and extra command, and stays open until the choice has
 * been tried on the line. load() marks the buttons from shown_, and choice() builds the result
 * from a copy of shown_ plus what is marked. ok() checks the text and emits chosen; the dialog
 * then waits for showRefusal(), which marks the fallback values, or finish(), which runs the reset
 * and closes. While finish() runs, resetting_ makes ok() and reject() do nothing.
 */
#include "settings/set_modem.h"

#include "platform/dialogs.h"
#include "platform/option_groups.h"
#include "settings/dialog_placement.h"
#include "settings/storable_text.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kErrorTitle = QStringLiteral("入力エラーです");

struct PortOption {
  const char* name;
  const char* caption;
  int port;
};

// The index ties the table to the buttons: ports_[i] shows kPorts[i], and i is also its row, so
// this size must match ports_ in the class.
const std::array<PortOption, 4> kPorts{{
    {"com1", "ＣＯＭ１（標準）", 1},
    {"com2", "ＣＯＭ２", 2},
    {"com3", "ＣＯＭ３", 3},
    {"com4", "ＣＯＭ４", 4},
}};

struct SpeedOption {
  const char* name;
  const char* caption;
  const char* lineSettings;
};

// load() compares the whole string, so a record with "9600,e,7,1" marks no speed even though 9600
// is listed, and choice() hands that string back unchanged.
const std::array<SpeedOption, 6> kSpeeds{{
    {"S2400", "２４００", "2400,n,8,1"},
    {"S4800", "４８００", "4800,n,8,1"},
    {"S9600", "９６００", "9600,n,8,1"},
    {"S19200", "１９２００", "19200,n,8,1"},
    {"S38400", "３８４００", "38400,n,8,1"},
    {"S57600", "５７６００", "57600,n,8,1"},
}};

// The stored words, in half-width kana. load() matches them exactly, so they must not be swapped
// for the full-width button captions in build().
const QString kTone = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
const QString kPulse = QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ");

// The layout in twips: three frames side by side, the command frame below
// them with the two buttons to its right.
constexpr int kWidth = 6360;
constexpr int kHeight = 3480;
constexpr int kFrameTop = 120;
constexpr int kFrameHeight = 2340;
constexpr int kOptionLeft = 120;
constexpr int kFirstOptionTop = 300;
// Six speeds make the tallest column: the last starts at 300 + 5 * 330 = 1950 and ends at 2220,
// inside the 2340 of the frame.
constexpr int kOptionStep = 330;
constexpr int kOptionHeight = 270;

QGroupBox* frame(const QString& name, const QString& caption, const QRect& twips, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  box->setGeometry(twips);
  return box;
}

// Radio buttons with the same parent exclude one another, so the frame passed here decides which
// group the option joins.
QRadioButton* option(const char* name, const char* caption, int index, int width, QWidget* frame) {
  auto* button = new QRadioButton(QString::fromUtf8(caption), frame);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(twipsRect(kOptionLeft, kFirstOptionTop + index * kOptionStep, width, kOptionHeight));
  return button;
}

}  // namespace

Set_Modem::Set_Modem(const ModemChoice& shown, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), dialogs_(dialogs), shown_(shown) {
  setUpSettingsDialog(*this, QStringLiteral("Set_Modem"), QStringLiteral("モデムの設定"),
                      QSize(kWidth, kHeight));
  build();
  tabToChosenOptions(this);
  load();
  placeCentred(*this);
}

void Set_Modem::build() {
  QGroupBox* portFrame = frame(QStringLiteral("Frame1"), QStringLiteral("ポート"),
                               twipsRect(120, kFrameTop, 2160, kFrameHeight), this);
  for (size_t i = 0; i < kPorts.size(); ++i)
    ports_[i] = option(kPorts[i].name, kPorts[i].caption, static_cast<int>(i), 1920, portFrame);

  QGroupBox* dialFrame = frame(QStringLiteral("Frame2"), QStringLiteral("電話回線"),
                               twipsRect(2400, kFrameTop, 1920, kFrameHeight), this);
  Option5 = option("Option5", "トーンダイヤル", 0, 1680, dialFrame);
  Option6 = option("Option6", "パルスダイヤル", 1, 1680, dialFrame);

  QGroupBox* speedFrame = frame(QStringLiteral("Frame3"), QStringLiteral("ＤＴＥ速度"),
                                twipsRect(4440, kFrameTop, 1800, kFrameHeight), this);
  for (size_t i = 0; i < kSpeeds.size(); ++i)
    speeds_[i] = option(kSpeeds[i].name, kSpeeds[i].caption, static_cast<int>(i), 1560, speedFrame);

  QGroupBox* commandFrame = frame(QStringLiteral("Frame4"), QStringLiteral("追加コマンド（省略可）"),
                                  twipsRect(120, 2580, 4200, 780), this);
  Text3 = new QLineEdit(commandFrame);
  Text3->setObjectName(QStringLiteral("Text3"));
  Text3->setGeometry(twipsRect(120, 300, 3960, 330));

  Command1 = new QPushButton(QStringLiteral("OK"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(4440, 2760, 870, 420));
  Command1->setDefault(true);
  connect(Command1, &QPushButton::clicked, this, &Set_Modem::ok);

  Command2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(5370, 2760, 870, 420));
  connect(Command2, &QPushButton::clicked, this, &Set_Modem::reject);

  // Each call places one widget after the one before it, so the chain has to be built from front
  // to back.
  QList<QWidget*> order(ports_.begin(), ports_.end());
  order << Option5 << Option6;
  order.append(QList<QWidget*>(speeds_.begin(), speeds_.end()));
  order << Text3 << Command1 << Command2;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

void Set_Modem::load() {
  for (size_t i = 0; i < kSpeeds.size(); ++i) {
    if (shown_.lineSettings == QString::fromUtf8(kSpeeds[i].lineSettings)) {
      speeds_[i]->setChecked(true);
      break;
    }
  }
  for (size_t i = 0; i < kPorts.size(); ++i) {
    if (shown_.port == kPorts[i].port) ports_[i]->setChecked(true);
  }
  if (shown_.dialType == kTone) {
    Option5->setChecked(true);
  } else if (shown_.dialType == kPulse) {
    Option6->setChecked(true);
  }
  Text3->setText(shown_.modemInit);
}

void Set_Modem::ok() {
  if (resetting_) return;
  // Checked before anything changes: a command the file cannot hold would
  // otherwise stop every later save of every dialog.
  if (const QString problem = storableTextProblem(QStringLiteral("追加コマンド"), Text3->text());
      !problem.isEmpty()) {
    refuse(problem);
    Text3->setFocus();
    return;
  }
  Q_EMIT chosen(choice());
}

// A frame with no option marked keeps the value the dialog was shown with.
ModemChoice Set_Modem::choice() const {
  // With port 5 in shown_, load() marks no port button, the loop below finds none checked, and
  // c.port stays 5.
  ModemChoice c = shown_;
  for (size_t i = 0; i < kPorts.size(); ++i) {
    if (ports_[i]->isChecked()) {
      c.port = kPorts[i].port;
      break;
    }
  }
  for (size_t i = 0; i < kSpeeds.size(); ++i) {
    if (speeds_[i]->isChecked()) {
      c.lineSettings = QString::fromUtf8(kSpeeds[i].lineSettings);
      break;
    }
  }
  c.dialType = Option5->isChecked() ? kTone : kPulse;
  c.modemInit = Text3->text();
  return c;
}

void Set_Modem::showRefusal(const ModemOutcome& outcome) {
  for (const QString& message : outcome.messages) refuse(message);
  for (size_t i = 0; i < kPorts.size(); ++i) {
    // An empty optional equals no port, so without a fallback the marks stay. With fallbackPort 1
    // after a refused COM3, checking com1 also clears com3, and the next OK sends port 1.
    if (outcome.fallbackPort == kPorts[i].port) ports_[i]->setChecked(true);
  }
  for (size_t i = 0; i < kSpeeds.size(); ++i) {
    if (outcome.fallbackLineSettings == QString::fromUtf8(kSpeeds[i].lineSettings))
      speeds_[i]->setChecked(true);
  }
}

void Set_Modem::finish(const std::function<void()>& reset) {
  // The reset serves events for a few seconds; the dialog takes no clicks meanwhile.
  resetting_ = true;
  // Disabling the buttons does not stop Escape or the close box; those reach reject(), which
  // resetting_ holds back.
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  setCursor(Qt::WaitCursor);
  // The dialog may be deleted while reset() serves events. Touching a member after that would use
  // freed memory, so the pointer is checked first.
  const QPointer<Set_Modem> alive(this);
  reset();
  if (!alive) return;
  unsetCursor();
  Command1->setEnabled(true);
  Command2->setEnabled(true);
  resetting_ = false;
  accept();
}

void Set_Modem::refuse(const QString& text) {
  dialogs_.message(this, Dialogs::Icon::Critical, kErrorTitle, text, Dialogs::Buttons::Ok);
}

// QDialog's close event calls reject() and ignores the close if the dialog is still visible
// afterwards, so returning early blocks the close box too.
void Set_Modem::reject() {
  if (resetting_) return;
  QDialog::reject();
}
