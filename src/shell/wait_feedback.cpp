#include "shell/wait_feedback.h"

#include "core/clock.h"
#include "shell/status_panels.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr int kTickMs = 1000;

QString seconds(qint64 ms) {
  return ms % 1000 == 0 ? QString::number(ms / 1000) : QLocale::c().toString(ms / 1000.0, 'f', 1);
}

}  // namespace

WaitFeedback::WaitFeedback(StatusPanels& panels, Clock& clock, QObject* parent)
    : QObject(parent),
      panels_(panels),
      clock_(clock),
      ticks_(new ClockTimer(clock, this)),
      noticeEnd_(new ClockTimer(clock, this)) {
  connect(ticks_, &ClockTimer::timeout, this, &WaitFeedback::tick);
  noticeEnd_->setSingleShot(true);
  connect(noticeEnd_, &ClockTimer::timeout, &panels_, &StatusPanels::hideTransferProgress);
}

QString WaitFeedback::waitText(const QString& expected, qint64 elapsedMs, qint64 limitMs, bool lengthened) {
  const QString what = expected.trimmed().isEmpty() ? QStringLiteral("待機中")
                                                    : QStringLiteral("「%1」を待っています").arg(expected);
  // Whole seconds passed. Past the limit because text keeps arriving, the
  // user is told so rather than seeing the count stop.
  const qint64 passed = elapsedMs / 1000 * 1000;
  const QString count = QStringLiteral("%1  %2 / %3 秒").arg(what, seconds(passed), seconds(limitMs));
  return lengthened && passed > limitMs ? count + QStringLiteral("（受信が続くため延長中）") : count;
}

void WaitFeedback::begin(const QString& expected, qint64 limitMs) {
  expected_ = expected;
  limitMs_ = limitMs;
  startedMs_ = clock_.elapsedMs();
  shown_ = false;
  lengthened_ = false;
  ticks_->start(kTickMs);
}

void WaitFeedback::lengthened() { lengthened_ = true; }

void WaitFeedback::end() {
  ticks_->stop();
  if (shown_) panels_.hideTransferProgress();
  shown_ = false;
}

void WaitFeedback::notice(const QString& text, int programMs) {
  ticks_->stop();
  shown_ = false;
  panels_.showActivity(text, 1, 1);
  noticeEnd_->start(programMs);
}

void WaitFeedback::tick() {
  noticeEnd_->stop();
  shown_ = true;
  const qint64 elapsed = clock_.elapsedMs() - startedMs_;
  panels_.showActivity(waitText(expected_, elapsed, limitMs_, lengthened_),
                       static_cast<int>(std::min(elapsed, limitMs_)),
                       static_cast<int>(std::max<qint64>(limitMs_, 1)));
}
