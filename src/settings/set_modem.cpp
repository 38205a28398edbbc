#include "settings/set_modem.h"

#include "core/settings.h"
#include "platform/dialogs.h"
#include "settings/dialog_placement.h"
#include "settings/storable_text.h"
#include "terminal/comm.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>
#include <utility>

namespace {

const QString kErrorTitle = QStringLiteral("入力エラーです");

struct PortOption {
  const char* name;
  const char* caption;
  int port;
};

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

const std::array<SpeedOption, 6> kSpeeds{{
    {"S2400", "２４００", "2400,n,8,1"},
    {"S4800", "４８００", "4800,n,8,1"},
    {"S9600", "９６００", "9600,n,8,1"},
    {"S19200", "１９２００", "19200,n,8,1"},
    {"S38400", "３８４００", "38400,n,8,1"},
    {"S57600", "５７６００", "57600,n,8,1"},
}};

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
constexpr int kOptionStep = 330;
constexpr int kOptionHeight = 270;

QGroupBox* frame(const QString& name, const QString& caption, const QRect& twips, QWidget* parent) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  box->setGeometry(twips);
  return box;
}

QRadioButton* option(const char* name, const char* caption, int index, int width, QWidget* frame) {
  auto* button = new QRadioButton(QString::fromUtf8(caption), frame);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(twipsRect(kOptionLeft, kFirstOptionTop + index * kOptionStep, width, kOptionHeight));
  return button;
}

}  // namespace

Set_Modem::Set_Modem(Settings& settings, Comm& comm, Dialogs& dialogs, std::function<bool()> save,
                     std::function<void()> hangUp, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags),
      settings_(settings),
      comm_(comm),
      dialogs_(dialogs),
      save_(std::move(save)),
      hangUp_(std::move(hangUp)) {
  setUpSettingsDialog(*this, QStringLiteral("Set_Modem"), QStringLiteral("モデムの設定"),
                      QSize(kWidth, kHeight));
  build();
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

  QList<QWidget*> order(ports_.begin(), ports_.end());
  order << Option5 << Option6;
  order.append(QList<QWidget*>(speeds_.begin(), speeds_.end()));
  order << Text3 << Command1 << Command2;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

void Set_Modem::load() {
  for (size_t i = 0; i < kSpeeds.size(); ++i) {
    if (settings_.PortSettings == QString::fromUtf8(kSpeeds[i].lineSettings)) {
      speeds_[i]->setChecked(true);
      break;
    }
  }
  for (size_t i = 0; i < kPorts.size(); ++i) {
    if (settings_.CommPort == kPorts[i].port) ports_[i]->setChecked(true);
  }
  if (settings_.DialType == kTone) {
    Option5->setChecked(true);
  } else if (settings_.DialType == kPulse) {
    Option6->setChecked(true);
  }
  Text3->setText(settings_.ModemInit);
}

void Set_Modem::ok() {
  if (hangingUp_) return;
  // Checked before anything changes: a command the file cannot hold would
  // otherwise stop every later save of every dialog.
  if (const QString problem = storableTextProblem(QStringLiteral("追加コマンド"), Text3->text());
      !problem.isEmpty()) {
    refuse(problem);
    Text3->setFocus();
    return;
  }
  if (const CommResult failure = applyToPort()) {
    recover(*failure);
    return;
  }
  settings_.DialType = Option5->isChecked() ? kTone : kPulse;
  settings_.ModemInit = Text3->text();

  // The hang-up serves events for a few seconds; the dialog takes no clicks meanwhile.
  hangingUp_ = true;
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  setCursor(Qt::WaitCursor);
  const QPointer<Set_Modem> alive(this);
  // A failed save has been reported to the user; the port is already on the new settings either way.
  if (save_) save_();
  if (hangUp_) hangUp_();
  if (!alive) return;
  unsetCursor();
  Command1->setEnabled(true);
  Command2->setEnabled(true);
  hangingUp_ = false;
  accept();
}

CommResult Set_Modem::applyToPort() {
  for (size_t i = 0; i < kPorts.size(); ++i) {
    if (ports_[i]->isChecked()) {
      settings_.CommPort = static_cast<qint16>(kPorts[i].port);
      break;
    }
  }
  comm_.ClosePort();
  comm_.setPortNumber(settings_.CommPort);
  if (CommResult failure = comm_.OpenPort()) return failure;

  for (size_t i = 0; i < kSpeeds.size(); ++i) {
    if (speeds_[i]->isChecked()) {
      settings_.PortSettings = QString::fromUtf8(kSpeeds[i].lineSettings);
      break;
    }
  }
  return comm_.setLineSettings(settings_.PortSettings);
}

void Set_Modem::recover(const CommError& error) {
  refused_ = true;
  switch (error.code) {
    case CommError::InvalidProperty:
      refuse(QStringLiteral("ＤＴＥ速度の設定が間違っています。"));
      // A device that refuses even 2400 bit/s keeps the settings it last took,
      // which is what cancelling then puts back into the record.
      std::ignore = comm_.setLineSettings(QString::fromUtf8(kSpeeds[0].lineSettings));
      speeds_[0]->setChecked(true);
      reopenAfterRecovery();
      break;
    case CommError::PortMissing:
    case CommError::PortUnavailable:
      refuse(QStringLiteral("ポートの設定が違います。"));
      comm_.setPortNumber(kPorts[0].port);
      ports_[0]->setChecked(true);
      reopenAfterRecovery();
      break;
    default:
      break;
  }
}

// The port must not be left closed without the user knowing: without it nothing
// can be dialled.
void Set_Modem::reopenAfterRecovery() {
  if (comm_.PortOpen()) return;
  if (const CommResult failure = comm_.OpenPort()) {
    refuse(QStringLiteral("COM%1 (%2) も開けませんでした。（エラー %3）\n%4")
               .arg(comm_.PortNumber())
               .arg(comm_.DeviceName())
               .arg(failure->code)
               .arg(failure->detail));
  }
}

void Set_Modem::refuse(const QString& text) {
  dialogs_.message(this, Dialogs::Icon::Critical, kErrorTitle, text, Dialogs::Buttons::Ok);
}

void Set_Modem::reject() {
  if (hangingUp_) return;
  if (refused_) {
    settings_.CommPort = static_cast<qint16>(comm_.PortNumber());
    settings_.PortSettings = comm_.LineSettings();
  }
  QDialog::reject();
}
