/*
 * Shows four on/off options as three check boxes and a pair of radio buttons, and hands them back
 * as one OptChoice. kSwitches links each check box to its field, so mark() and ok() walk the same
 * table in opposite directions. The standard-settings button only calls mark() with a default
 * OptChoice; nothing leaves the dialog until ok() emits chosen, so a cancel still drops that
 * change too.
 */
#include "settings/set_opt.h"

#include "platform/option_groups.h"
#include "settings/dialog_placement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// `on` is a pointer to member: it names a field of OptChoice without an object, and mark() and
// ok() apply it to the choice at hand.
struct Switch {
  const char* name;
  const char* caption;
  bool OptChoice::*on;
};

// checks_[i] belongs to kSwitches[i], so the length must match checks_ in the class. logAsks has
// no row here because the radio pair carries it.
const std::array<Switch, 3> kSwitches{{
    {"SSCheck3", "いきなりダイヤル", &OptChoice::autoDial},
    {"SSCheck4", "いきなりＧＯ ", &OptChoice::autoGo},
    {"SSCheck5", "いきなりメール(未読分チェック)", &OptChoice::autoMail},
}};

// The layout in twips: the two frames one above the other, the buttons in a row below.
constexpr int kWidth = 4440;
constexpr int kHeight = 3060;
constexpr int kItemLeft = 240;
constexpr int kFirstItemTop = 300;
constexpr int kItemStep = 300;
constexpr int kItemWidth = 3840;
constexpr int kItemHeight = 270;
constexpr int kButtonTop = 2520;
constexpr int kButtonWidth = 1320;
constexpr int kButtonHeight = 420;

// Rows count from the top of the group box, so both frames can use this: index 2 starts at 300 + 2
// * 300 = 900 and ends at 1170, inside the 1260 of Frame1.
QRect itemRect(int index) {
  return twipsRect(kItemLeft, kFirstItemTop + index * kItemStep, kItemWidth, kItemHeight);
}

QPushButton* button(const QString& name, const QString& caption, int left, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setGeometry(twipsRect(left, kButtonTop, kButtonWidth, kButtonHeight));
  return b;
}

}  // namespace

Set_Opt::Set_Opt(const OptChoice& shown, QWidget* parent) : QDialog(parent, kSettingsDialogFlags) {
  setUpSettingsDialog(*this, QStringLiteral("Set_Opt"), QStringLiteral("拡張(おまけ)"),
                      QSize(kWidth, kHeight));
  // build() comes first, since mark() and the focus call use the widgets it creates.
  build();
  tabToChosenOptions(this);
  mark(shown);
  placeCentred(*this);
  checks_[0]->setFocus();
}

void Set_Opt::build() {
  auto* automatic = new QGroupBox(QStringLiteral("いきなり機能"), this);
  automatic->setObjectName(QStringLiteral("Frame1"));
  automatic->setGeometry(twipsRect(120, 120, 4200, 1260));
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    auto* check = new QCheckBox(QString::fromUtf8(kSwitches[i].caption), automatic);
    check->setObjectName(QString::fromUtf8(kSwitches[i].name));
    check->setGeometry(itemRect(static_cast<int>(i)));
    checks_[i] = check;
  }

  auto* log = new QGroupBox(QStringLiteral("ログ"), this);
  log->setObjectName(QStringLiteral("Frame2"));
  log->setGeometry(twipsRect(120, 1500, 4200, 900));
  SSOption1 = new QRadioButton(QStringLiteral("毎回ログを記録"), log);
  SSOption1->setObjectName(QStringLiteral("SSOption1"));
  SSOption1->setGeometry(itemRect(0));
  SSOption2 = new QRadioButton(QStringLiteral("毎回確認"), log);
  SSOption2->setObjectName(QStringLiteral("SSOption2"));
  SSOption2->setGeometry(itemRect(1));

  SSCommand3 = button(QStringLiteral("SSCommand3"), QStringLiteral("標準設定"), 120, this);
  SSCommand1 = button(QStringLiteral("SSCommand1"), QStringLiteral("ＯＫ"), 1560, this);
  SSCommand2 = button(QStringLiteral("SSCommand2"), QStringLiteral("キャンセル"), 3000, this);
  // Enter keeps what the user chose; 標準設定 would throw every choice away.
  SSCommand1->setDefault(true);
  // The standard choice: every automatic action off, the log always kept.
  connect(SSCommand3, &QPushButton::clicked, this, [this] { mark(OptChoice{}); });
  connect(SSCommand1, &QPushButton::clicked, this, &Set_Opt::ok);
  connect(SSCommand2, &QPushButton::clicked, this, &Set_Opt::reject);

  QList<QWidget*> order(checks_.begin(), checks_.end());
  order << SSOption1 << SSOption2 << SSCommand3 << SSCommand1 << SSCommand2;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

void Set_Opt::mark(const OptChoice& choice) {
  for (size_t i = 0; i < kSwitches.size(); ++i) checks_[i]->setChecked(choice.*kSwitches[i].on);
  // Checks one button and lets the shared parent clear the other; a checked exclusive radio button
  // cannot be cleared by itself.
  if (choice.logAsks) {
    SSOption2->setChecked(true);
  } else {
    SSOption1->setChecked(true);
  }
}

void Set_Opt::ok() {
  OptChoice choice;
  // kSwitches[i].on binds before .*, so this writes the field that the table names for row i.
  for (size_t i = 0; i < kSwitches.size(); ++i) choice.*kSwitches[i].on = checks_[i]->isChecked();
  choice.logAsks = SSOption2->isChecked();
  Q_EMIT chosen(choice);
  accept();
}
