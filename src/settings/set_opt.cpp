#include "settings/set_opt.h"

#include "core/settings.h"
#include "settings/dialog_placement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {

struct Switch {
  const char* name;
  const char* caption;
  QString Settings::*field;
  const char* yes;
  const char* no;
};

const std::array<Switch, 3> kSwitches{{
    {"SSCheck3", "いきなりダイヤル", &Settings::AutoDial, "D_Yes", "D_No"},
    {"SSCheck4", "いきなりＧＯ ", &Settings::AutoGo, "G_Yes", "G_No"},
    {"SSCheck5", "いきなりメール(未読分チェック)", &Settings::AutoMail, "M_Yes", "M_No"},
}};

const QString kLogAsks = QStringLiteral("L_Yes");
const QString kLogKept = QStringLiteral("L_No");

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

Set_Opt::Set_Opt(Settings& settings, std::function<bool()> save, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), settings_(settings), save_(std::move(save)) {
  setUpSettingsDialog(*this, QStringLiteral("Set_Opt"), QStringLiteral("拡張(おまけ)"),
                      QSize(kWidth, kHeight));
  build();
  load();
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
  connect(SSCommand3, &QPushButton::clicked, this, &Set_Opt::standard);
  connect(SSCommand1, &QPushButton::clicked, this, &Set_Opt::ok);
  connect(SSCommand2, &QPushButton::clicked, this, &Set_Opt::reject);

  QList<QWidget*> order(checks_.begin(), checks_.end());
  order << SSOption1 << SSOption2 << SSCommand3 << SSCommand1 << SSCommand2;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

void Set_Opt::load() {
  for (size_t i = 0; i < kSwitches.size(); ++i)
    checks_[i]->setChecked(settings_.*kSwitches[i].field == QString::fromUtf8(kSwitches[i].yes));
  if (settings_.LogSave == kLogAsks) {
    SSOption2->setChecked(true);
  } else {
    SSOption1->setChecked(true);
  }
}

void Set_Opt::standard() {
  for (QCheckBox* check : checks_) check->setChecked(false);
  SSOption1->setChecked(true);
}

void Set_Opt::ok() {
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    const Switch& s = kSwitches[i];
    settings_.*s.field = QString::fromUtf8(checks_[i]->isChecked() ? s.yes : s.no);
  }
  settings_.LogSave = SSOption2->isChecked() ? kLogAsks : kLogKept;
  // A failed save has been reported to the user; the record holds the choice either way.
  if (save_) save_();
  accept();
}
