/*
 * Lets the user edit phone numbers, ID and password through one table, kFields, which build, load
 * and ok all walk. Entry i of the table belongs to boxes_[i], and its member pointer says which
 * string of NiftyChoice the box shows and fills. The constructor builds first and loads second,
 * since load writes into the boxes and refreshes the password note. On OK the texts are checked,
 * gathered into a new NiftyChoice and emitted, and then the dialog closes.
 */
#include "settings/set_nifty.h"

#include "platform/dialogs.h"
#include "platform/secret_store.h"
#include "settings/dialog_placement.h"
#include "settings/storable_text.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

struct Field {
  const char* box;
  const char* label;
  // A pointer to member lets one loop read or write any of the strings in a NiftyChoice.
  QString NiftyChoice::*value;
  const char* what;  // how a refusal names it; nothing for the password, which is never written as text
};

constexpr int kPhones = 5;
// The order matters: the first kPhones entries go into the phone frame, index 5 is the ID row, and
// the password must stay last because build takes Text3 from the end of boxes_.
const std::array<Field, 7> kFields{{
    {"Text1", "FENICS-ROAD2", &NiftyChoice::PhoneRoad2, "FENICS-ROAD2 の電話番号"},
    {"Text4", "FENICS-ROAD3", &NiftyChoice::PhoneRoad3, "FENICS-ROAD3 の電話番号"},
    {"Text5", "FENICS-ROAD4", &NiftyChoice::PhoneRoad4, "FENICS-ROAD4 の電話番号"},
    {"Text6", "FENICS-ROAD5", &NiftyChoice::PhoneRoad5, "FENICS-ROAD5 の電話番号"},
    {"Text7", "NIFTY-ROAD7", &NiftyChoice::PhoneRoad7, "NIFTY-ROAD7 の電話番号"},
    {"Text2", "I D :", &NiftyChoice::UserId, "ID"},
    {"Text3", "パスワード:", &NiftyChoice::Password, nullptr},
}};

const QString kErrorTitle = QStringLiteral("入力エラーです");

// The layout in twips: the phone frame, the ID and password rows under it, the
// buttons at the right, and a note at the bottom when there is no secret store.
constexpr int kWidth = 6240;
constexpr int kHeight = 4080;
constexpr int kBoxHeight = 330;
constexpr int kLabelHeight = 270;
constexpr int kPhoneTop = 300;
// The fifth phone row starts at 300 + 4 * 360 = 1740 and ends at 2070, inside the frame height of
// 2160.
constexpr int kPhoneStep = 360;
constexpr int kIdTop = 2400;
constexpr int kPasswordTop = 2820;

QFont boxFont() {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPointSizeF(10.2);
  return font;
}

// Callers pass only the horizontal alignment; vertical centring is added here. The parent owns the
// label.
QLabel* label(const QString& name, const QString& text, Qt::Alignment alignment, const QRect& twips,
              QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(alignment | Qt::AlignVCenter);
  l->setGeometry(twips);
  return l;
}

// The settings file keeps the password as the two-digit codes of its characters.
bool fitsPasswordCode(const QString& password) {
  // Two digits cover codes 10 to 99: "A" is 65 and "c" is 99, so both fit, while "d" is 100 and
  // does not. An empty password passes.
  return std::all_of(password.cbegin(), password.cend(),
                     [](QChar c) { return c.unicode() >= 10 && c.unicode() <= 99; });
}

}  // namespace

// The secret store is only asked whether it is available, once, while the dialog is built; no
// reference to it is kept.
Set_Nifty::Set_Nifty(const NiftyChoice& shown, Dialogs& dialogs, SecretStore& secrets, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), dialogs_(dialogs) {
  setUpSettingsDialog(*this, QStringLiteral("Set_Nifty"), QStringLiteral("ニフティーの設定"),
                      QSize(kWidth, kHeight));
  build(secrets.available());
  load(shown);
  placeCentred(*this);
}

void Set_Nifty::build(bool secretStore) {
  auto* phones = new QGroupBox(QStringLiteral("電話番号"), this);
  phones->setObjectName(QStringLiteral("Frame1"));
  phones->setGeometry(twipsRect(120, 120, 4560, 2160));

  for (size_t i = 0; i < kFields.size(); ++i) {
    const Field& field = kFields[i];
    const bool phone = i < kPhones;
    // Labels are numbered by row, not by box: the sixth row has Label6 beside Text2.
    const int labelNumber = static_cast<int>(i) + 1;
    // Geometry counts from the parent's corner, so phone rows are placed within the frame and the
    // last two rows within the dialog.
    QWidget* parent = phone ? static_cast<QWidget*>(phones) : this;
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(field.box));
    box->setFont(boxFont());
    if (phone) {
      const int top = kPhoneTop + static_cast<int>(i) * kPhoneStep;
      // The label is 60 twips lower in height than the box, so it starts 30 twips further down to
      // sit centred beside it.
      label(QStringLiteral("Label%1").arg(labelNumber), QString::fromUtf8(field.label), Qt::AlignHCenter,
            twipsRect(120, top + (kBoxHeight - kLabelHeight) / 2, 1560, kLabelHeight), phones);
      box->setGeometry(twipsRect(1800, top, 2520, kBoxHeight));
    } else {
      const int top = i == kPhones ? kIdTop : kPasswordTop;
      label(QStringLiteral("Label%1").arg(labelNumber), QString::fromUtf8(field.label), Qt::AlignRight,
            twipsRect(120, top + (kBoxHeight - kLabelHeight) / 2, 1680, kLabelHeight), this);
      box->setGeometry(twipsRect(1920, top, 1560, kBoxHeight));
    }
    boxes_[i] = box;
  }
  label(QStringLiteral("Label8"), QStringLiteral("(大文字・半角)"), Qt::AlignLeft,
        twipsRect(3600, kIdTop + (kBoxHeight - kLabelHeight) / 2, 1320, kLabelHeight), this);

  Text3 = boxes_.back();
  Text3->setEchoMode(QLineEdit::Password);
  // 42 is the character code of the asterisk, which hides each typed character.
  Text3->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

  // Without a secret store the password goes into the settings file; the user
  // should know that before typing it, and know when it cannot go there at all.
  if (!secretStore) {
    // Starts empty; load gives it its first text. With a secret store the pointer stays null,
    // which showPasswordNote tests for.
    passwordNote_ = label(QStringLiteral("PasswordNote"), QString(), Qt::AlignLeft,
                          twipsRect(120, 3240, 6000, 720), this);
    passwordNote_->setWordWrap(true);
    connect(Text3, &QLineEdit::textChanged, this, &Set_Nifty::showPasswordNote);
  }

  SSCommand1 = new QPushButton(QStringLiteral("ＯＫ"), this);
  SSCommand1->setObjectName(QStringLiteral("SSCommand1"));
  SSCommand1->setGeometry(twipsRect(4920, 240, 1200, 420));
  connect(SSCommand1, &QPushButton::clicked, this, &Set_Nifty::ok);

  SSCommand2 = new QPushButton(QStringLiteral("キャンセル"), this);
  SSCommand2->setObjectName(QStringLiteral("SSCommand2"));
  SSCommand2->setGeometry(twipsRect(4920, 780, 1200, 420));
  connect(SSCommand2, &QPushButton::clicked, this, &Set_Nifty::reject);

  QList<QWidget*> order(boxes_.begin(), boxes_.end());
  order << SSCommand1 << SSCommand2;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));
}

void Set_Nifty::load(const NiftyChoice& shown) {
  for (size_t i = 0; i < kFields.size(); ++i) boxes_[i]->setText(shown.*kFields[i].value);
  // Called directly because setting an empty password on an empty box changes nothing and sends no
  // textChanged, which would leave the note blank.
  showPasswordNote();
}

// Runs on every change of the password, so the note switches as soon as a character that does not
// fit is typed or removed.
void Set_Nifty::showPasswordNote() {
  if (!passwordNote_) return;
  passwordNote_->setText(
      fitsPasswordCode(Text3->text())
          ? QStringLiteral("パスワードは、このプログラムの設定ファイルに記録されます。"
                           "このファイルを読み書きできるのは、あなたのユーザーだけです。")
          : QStringLiteral(
                "このパスワードには設定ファイルに記録できない文字（小文字の d から z、かな、"
                "全角文字など）があります。記録されないため、次に起動したときにもう一度入力してください。"));
}

void Set_Nifty::ok() {
  // Everything is checked before anything is handed over, so a refusal leaves the record as it was.
  for (size_t i = 0; i < kFields.size(); ++i) {
    // The password has no name for a refusal and is skipped, so its characters never keep the
    // dialog open.
    if (!kFields[i].what) continue;
    const QString problem = storableTextProblem(QString::fromUtf8(kFields[i].what), boxes_[i]->text());
    if (!problem.isEmpty()) {
      dialogs_.message(this, Dialogs::Icon::Critical, kErrorTitle, problem, Dialogs::Buttons::Ok);
      // Only the first problem from the top is reported; the user is put in that box and presses
      // OK again for the next.
      boxes_[i]->setFocus();
      return;
    }
  }
  NiftyChoice choice;
  // Texts are taken as typed, without trimming.
  for (size_t i = 0; i < kFields.size(); ++i) choice.*kFields[i].value = boxes_[i]->text();
  Q_EMIT chosen(choice);
  accept();
}
