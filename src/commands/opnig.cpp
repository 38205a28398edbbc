#include "commands/opnig.h"

#include "core/clock.h"
#include "platform/dialogs.h"
#include "platform/twips.h"
#include "platform/window_placement.h"
#include "terminal/comm.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {

constexpr int kLeft = 2796;
constexpr int kTop = 2436;
constexpr int kWidth = 7620;
constexpr int kHeight = 2400;
constexpr int kTickMs = 500;

// The layout in twips: three rows of labels, the second split in two halves,
// and the button under them at the right.
constexpr int kMargin = 120;
constexpr int kRowHeight = 360;
constexpr int kRowStep = 480;
constexpr int kFullWidth = kWidth - 2 * kMargin;
constexpr int kHalfWidth = (kFullWidth - kMargin) / 2;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 480;

QLabel* label(const QString& name, const QColor& colour, const QRect& twips, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, QColor(192, 192, 192));
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

}  // namespace

Opnig::Opnig(Comm& comm, const QString& transferMode, std::function<QString()> userId,
             const QString& monitorUserId, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      comm_(comm),
      transferMode_(transferMode),
      userId_(std::move(userId)),
      monitorUserId_(monitorUserId),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("Opnig"));
  setWindowTitle(QStringLiteral("How are You"));
  setFixedSize(twipsSize(kWidth, kHeight));
  move(twipsToPixels(kLeft), twipsToPixels(kTop));
  setAutoFillBackground(true);
  QPalette teal = palette();
  teal.setColor(QPalette::Window, QColor(0, 128, 128));
  setPalette(teal);
  QFont font(QStringLiteral("System"));
  font.setPointSizeF(13.2);
  setFont(font);
  build();
}

void Opnig::build() {
  const int second = kMargin + kRowStep;
  Label3 = label(QStringLiteral("Label3"), Qt::black, QRect(kMargin, kMargin, kFullWidth, kRowHeight), this);
  Label1 = label(QStringLiteral("Label1"), QColor(0, 255, 0), QRect(kMargin, second, kHalfWidth, kRowHeight),
                 this);
  Label4 = label(QStringLiteral("Label4"), QColor(0, 0, 255),
                 QRect(kWidth - kMargin - kHalfWidth, second, kHalfWidth, kRowHeight), this);
  Label2 = label(QStringLiteral("Label2"), QColor(255, 0, 255),
                 QRect(kMargin, second + kRowStep, kFullWidth, kRowHeight), this);

  Command1 = new QPushButton(QStringLiteral("end"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(kWidth - kMargin - kButtonWidth, kHeight - kMargin - kButtonHeight,
                                  kButtonWidth, kButtonHeight));
  connect(Command1, &QPushButton::clicked, this, &Opnig::close);

  Timer1 = new ClockTimer(comm_.clock(), this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTickMs);
  connect(Timer1, &ClockTimer::timeout, this, &Opnig::tick);
}

void Opnig::start() { Timer1->start(); }

void Opnig::closeEvent(QCloseEvent* event) {
  // A monitor that is closed but kept (not deleted on close) must not tick on unseen.
  Timer1->stop();
  QWidget::closeEvent(event);
}

void Opnig::tick() {
  Label1->setText(QStringLiteral("Up_Down = ") + transferMode_);
  Label2->setText(QStringLiteral("CaptureFil = ") + comm_.CaptureFileName());
  Label3->setText(QStringLiteral("XferSource = ") + comm_.XferSource());
  Label4->setText(QStringLiteral("CommEvent = ") + QString::number(comm_.CommEvent()));

  const QString userId = userId_();
  if (userId == monitorUserId_) return;
  // Stopped before the box, so no tick can follow this one whatever becomes of
  // the window while the box is open: one box is all the user gets.
  Timer1->stop();
  const QPointer<Opnig> self(this);
  dialogs_.message(this, Dialogs::Icon::Critical, userId, QString(), Dialogs::Buttons::Ok);
  if (self) close();
}
