#include "common/virtual_clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <vector>

namespace {
const QEvent::Type kIdleProbe = static_cast<QEvent::Type>(QEvent::registerEventType());
std::vector<VirtualClock*>& alive() {
  static std::vector<VirtualClock*> clocks;
  return clocks;
}
}  // namespace

VirtualClock::VirtualClock() : start_(QDate::currentDate().startOfDay().addSecs(12 * 3600)) {
  alive().push_back(this);
  QCoreApplication::instance()->installEventFilter(this);
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &VirtualClock::probeIdle);
}

VirtualClock::~VirtualClock() {
  // Timers that outlive the clock must not call back into it.
  std::vector<ClockTimer*> armed;
  for (const auto& [due, order, timer] : due_) armed.push_back(timer);
  due_.clear();
  for (ClockTimer* timer : armed) timer->stop();
  std::erase(alive(), this);
}

VirtualClock& VirtualClock::current() {
  Q_ASSERT(!alive().empty());
  return *alive().back();
}

QDateTime VirtualClock::now() const { return start_.addDays(daysAhead).addMSecs(now_); }

void VirtualClock::arm(ClockTimer& timer, qint64 dueMs) {
  disarm(timer);
  due_.emplace(std::max(dueMs, now_), armed_++, &timer);
}

void VirtualClock::disarm(ClockTimer& timer) {
  std::erase_if(due_, [&timer](const Entry& e) { return std::get<2>(e) == &timer; });
}

// The event loop is about to wait. Whether anything else is ready (a posted
// event, a socket, a zero timer) is only known once more turns have run: a
// probe is posted behind whatever waits, and when it and a second probe,
// posted behind whatever the first one found queued, each arrive with
// nothing else delivered since they were posted, the program is idle and
// its time may move.
void VirtualClock::probeIdle() {
  if (probing_ || (due_.empty() && !settling_)) return;
  probing_ = true;
  quietProbes_ = 0;
  postProbe();
}

void VirtualClock::postProbe() {
  eventsAtProbe_ = events_;
  QCoreApplication::postEvent(this, new QEvent(kIdleProbe));
}

bool VirtualClock::eventFilter(QObject*, QEvent*) {
  ++events_;
  return false;
}

void VirtualClock::customEvent(QEvent* event) {
  if (event->type() != kIdleProbe) return;
  if (events_ != eventsAtProbe_ + 1) {
    probing_ = false;
    return;
  }
  if (++quietProbes_ < 2) return postProbe();
  probing_ = false;
  if (settling_) {
    idleSeen_ = true;
  } else {
    fireNext();
  }
}

void VirtualClock::fireNext() {
  if (due_.empty()) return;
  const auto [due, order, timer] = *due_.begin();
  due_.erase(due_.begin());
  now_ = std::max(now_, due);
  timer->expire();
}

bool VirtualClock::runUntil(const std::function<bool()>& done, qint64 limitMs) {
  ClockTimer limit(*this);
  limit.setSingleShot(true);
  bool over = false;
  connect(&limit, &ClockTimer::timeout, &limit, [&over] { over = true; });
  limit.start(limitMs);
  while (!done()) {
    if (over) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

void VirtualClock::at(qint64 programMs, QObject* context, std::function<void()> action) {
  ClockTimer::singleShot(*this, programMs, context, std::move(action));
}

void VirtualClock::settle() {
  settling_ = true;
  idleSeen_ = false;
  while (!idleSeen_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settling_ = false;
}

void VirtualClock::runFor(qint64 programMs) {
  const qint64 end = now_ + programMs;
  runUntil([this, end] { return now_ >= end; }, programMs);
}
