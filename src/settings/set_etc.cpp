#include "settings/set_etc.h"

#include "platform/option_groups.h"
#include "settings/dialog_placement.h"
#include "terminal/comm.h"

#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int kInnerWidth = 4680;
constexpr int kInnerHeight = 3780;
constexpr int kOptionLeft = 240;
constexpr int kOptionStep = 360;
constexpr double kFontOptionPoints = 10.8;

struct FrameSpec {
  const char* name;
  const char* caption;
  ScreenOption::Frame frame;
  QRect twips;
  int firstOptionTop;
  int optionWidth;
  int optionHeight;
};

const FrameSpec kFrames[] = {
    {"Frame1", "背景色", ScreenOption::Frame::Back, {120, 120, 2160, 1800}, 360, 1680, 300},
    {"Frame2", "文字色", ScreenOption::Frame::Text, {2400, 120, 2160, 1440}, 360, 1680, 300},
    {"Frame3", "フォント", ScreenOption::Frame::Font, {120, 2040, 4440, 1080}, 300, 3960, 330},
};

}  // namespace

Set_etc::Set_etc(Comm& comm, const ScreenLook& stored, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), comm_(comm), stored_(stored), opened_(lookOf(comm)) {
  setUpSettingsDialog(*this, QStringLiteral("Set_etc"), QStringLiteral("通信画面の設定"),
                      QSize(kInnerWidth, kInnerHeight), false);
  placeCentred(*this);
  build();
  tabToChosenOptions(this);
  markFromTerminal();
  // The dialog opens on OK, so opening it previews nothing.
  Command1->setFocus();
}

void Set_etc::build() {
  for (const FrameSpec& spec : kFrames) {
    auto* frame = new QGroupBox(QString::fromUtf8(spec.caption), this);
    frame->setObjectName(QString::fromUtf8(spec.name));
    frame->setGeometry(twipsRect(spec.twips.x(), spec.twips.y(), spec.twips.width(), spec.twips.height()));
    int top = spec.firstOptionTop;
    for (const ScreenOption& option : screenOptions()) {
      if (option.frame != spec.frame) continue;
      auto* button = new QRadioButton(QString::fromUtf8(option.caption), frame);
      button->setObjectName(QString::fromUtf8(option.name));
      button->setGeometry(twipsRect(kOptionLeft, top, spec.optionWidth, spec.optionHeight));
      if (option.frame == ScreenOption::Frame::Font) {
        QFont font(QString::fromUtf8(option.caption));
        font.setPointSizeF(kFontOptionPoints);
        button->setFont(font);
      }
      button->installEventFilter(this);
      options_.insert(button, &option);
      top += kOptionStep;
    }
  }

  Command1 = new QPushButton(QStringLiteral("OK"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(2040, 3240, 1200, 420));
  Command1->setDefault(true);
  connect(Command1, &QPushButton::clicked, this, &Set_etc::ok);

  Command2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(3360, 3240, 1200, 420));
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(Command1, Command2);
}

void Set_etc::markFromTerminal() {
  const ScreenLook look = lookOf(comm_);
  for (auto it = options_.cbegin(); it != options_.cend(); ++it)
    it.key()->setChecked(it.value()->matches(look));
}

bool Set_etc::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (const ScreenOption* option = options_.value(qobject_cast<QRadioButton*>(watched))) {
      showLook(comm_, option->appliedTo(lookOf(comm_)));
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Set_etc::ok() {
  stored_ = lookOf(comm_);
  Q_EMIT chosen(stored_);
  accept();
}

void Set_etc::done(int result) {
  // The look the dialog opened with goes back first: a stored value that the
  // terminal refuses (a colour outside its palette, an empty font name) then
  // leaves the terminal as it was instead of as last previewed.
  showLook(comm_, opened_);
  showLook(comm_, stored_);
  QDialog::done(result);
}
