#include "shell/status_panels.h"

#include "platform/caps_lock.h"
#include "shell/elided_widgets.h"
#include "shell/status_announcer.h"
#include "shell/transfer_progress.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMinuteMs = 60 * 1000;

// What each panel is, for a screen reader, before what it shows.
const char* const kPanelNames[StatusPanels::kPanels + 1] = {"",     "メッセージ", "CS",       "CD",
                                                            "日付", "時刻",       "Caps Lock"};

}  // namespace

StatusPanels::StatusPanels(QStatusBar* bar, Clock& clock)
    : QObject(bar),
      messages_(new ElidedLabel(bar)),
      timer_(new QTimer(this)),
      progress_(new ActivityBar(bar)),
      announcer_(new StatusAnnouncer(clock, bar)) {
  for (int i = 1; i <= kPanels; ++i) {
    QLabel* label = i == 1 ? messages_ : new QLabel(bar);
    label->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignVCenter | (i == 1 ? Qt::AlignLeft : Qt::AlignHCenter));
    label->setMargin(2);
    panels_.at(static_cast<size_t>(i)) = label;
    nameStatus(i);
  }
  // The messages carry the longest texts: they take what the others leave.
  bar->addWidget(panels_[1], 1);
  const QFontMetrics metrics(bar->font());
  const int lamp = metrics.horizontalAdvance(QStringLiteral("WW")) + 12;
  panels_[2]->setMinimumWidth(lamp);
  panels_[3]->setMinimumWidth(lamp);
  panels_[4]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000/00/00")) + 16);
  panels_[5]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00:00")) + 16);
  panels_[6]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("CAPS")) + 16);
  progress_->setObjectName(QStringLiteral("TransferProgress"));
  bar->addPermanentWidget(progress_);
  progress_->hide();
  for (int i = 2; i <= kPanels; ++i) bar->addPermanentWidget(panels_.at(static_cast<size_t>(i)));

  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &StatusPanels::refreshTime);
  // One filter on the application sees the keys wherever they go, and the
  // bar's mouse presses: the panels leave them to the bar.
  qApp->installEventFilter(this);
  refresh();
}

void StatusPanels::announce(const QString& text) { announcer_->announce(text); }

QString StatusPanels::text(int panel) const {
  return panel == 1 ? messages_->fullText() : panels_.at(static_cast<size_t>(panel))->text();
}

void StatusPanels::setText(int panel, const QString& text) {
  if (panel == 1) {
    messages_->setFullText(text);
    announcer_->announce(text);
  } else {
    panels_.at(static_cast<size_t>(panel))->setText(text);
  }
  nameStatus(panel);
}

// A lamp is lit when it shows its letters; Caps Lock when its panel is enabled.
void StatusPanels::nameStatus(int panel) {
  QLabel* label = panels_.at(static_cast<size_t>(panel));
  QString state = text(panel);
  if (panel == 2 || panel == 3) state = state.isEmpty() ? QStringLiteral("消灯") : QStringLiteral("点灯");
  if (panel == 6) state = label->isEnabled() ? QStringLiteral("オン") : QStringLiteral("オフ");
  const QString name = QString::fromUtf8(kPanelNames[panel]) + QLatin1Char(' ') + state;
  if (label->accessibleName() != name) label->setAccessibleName(name.trimmed());
}

void StatusPanels::showTransferProgress(const TransferProgress& progress) {
  if (progress.total >= 0) {
    progress_->setRange(0, 1000);
    const int permille = transferPermille(progress.bytes, progress.total);
    progress_->setValue(permille);
    if (permille / 100 != toldTenth_) {
      toldTenth_ = permille / 100;
      announcer_->announce(transferProgressText(progress));
    }
  } else {
    // A size not given yet: the bar moves without a percentage.
    progress_->setRange(0, 0);
  }
  progress_->setFullText(transferProgressText(progress));
  progress_->show();
}

void StatusPanels::hideTransferProgress() {
  progress_->hide();
  toldTenth_ = -1;
}

// The bar holds the messages, then the progress area, then the other panels.
void StatusPanels::addAfterProgress(QWidget* control) {
  control->hide();
  static_cast<QStatusBar*>(parent())->insertPermanentWidget(2, control);
}

void StatusPanels::showActivity(const QString& text, int value, int maximum) {
  progress_->setRange(0, maximum);
  progress_->setValue(std::clamp(value, 0, maximum));
  progress_->setFullText(text);
  progress_->show();
}

void StatusPanels::refresh() {
  refreshTime();
  refreshCapsLock();
}

void StatusPanels::refreshTime() {
  const QDateTime now = QDateTime::currentDateTime();
  panels_[4]->setText(now.toString(QStringLiteral("yyyy/MM/dd")));
  panels_[5]->setText(now.toString(QStringLiteral("HH:mm")));
  nameStatus(4);
  nameStatus(5);
  // Just after the minute turns; a clock set meanwhile is caught up then.
  const QTime time = now.time();
  timer_->start(kMinuteMs - (time.second() * 1000 + time.msec()) + 1);
}

void StatusPanels::refreshCapsLock() {
  const auto caps = capsLockState();
  panels_[6]->setText(QStringLiteral("CAPS"));
  panels_[6]->setEnabled(caps.value_or(false));
  nameStatus(6);
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (watched == parent()) Q_EMIT clicked();
      break;
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock) refreshCapsLock();
      break;
    // The key may have been pressed in another program's window meanwhile.
    case QEvent::ApplicationActivate:
    case QEvent::KeyboardLayoutChange:
      refreshCapsLock();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
