#include "connection/wait_for.h"

#include "connection/line_activity.h"
#include "core/clock.h"
#include "core/wait_rules.h"
#include "terminal/comm.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr int kWoken = 1;

// Tells the window a wait has begun and, on every way out of it, that it has ended.
class Announced {
 public:
  Announced(LineWait& wait, const QString& expected, qint64 limitMs) : wait_(&wait) {
    Q_EMIT wait.waitStarted(expected, limitMs);
  }
  ~Announced() {
    if (wait_) Q_EMIT wait_->waitEnded();
  }
  Announced(const Announced&) = delete;
  Announced& operator=(const Announced&) = delete;

 private:
  QPointer<LineWait> wait_;
};

}  // namespace

LineWait::LineWait(Comm& comm, Clock& clock, LineActivity& activity, WaitTargets targets, QObject* parent)
    : QObject(parent), comm_(comm), clock_(clock), activity_(activity), targets_(std::move(targets)) {}

bool LineWait::sleep(qint64 programMs) {
  const QPointer<LineWait> alive(this);
  QEventLoop loop;
  auto wakeUp = [&loop] { loop.exit(kWoken); };
  connect(&activity_, &LineActivity::arrived, &loop, wakeUp);
  connect(&comm_, &Comm::commEvent, &loop, wakeUp);
  connect(&comm_, &Comm::hangUpEnded, &loop, wakeUp);
  connect(this, &LineWait::wakeRequested, &loop, wakeUp);
  ClockTimer deadline(clock_);
  deadline.setSingleShot(true);
  connect(&deadline, &ClockTimer::timeout, &loop, wakeUp);
  if (programMs >= 0) deadline.start(programMs);
  const int how = loop.exec();
  return alive && how == kWoken;
}

QString LineWait::WaitFor(const QString& expected, int timeoutSeconds) {
  WaitRules rules(expected, timeoutSeconds, clock_.elapsedMs());
  const Announced announced(*this, expected, qint64{timeoutSeconds} * 1000);
  // Already on the screen: it came with the previous wait's answer.
  rules.feed(std::exchange(carried_, {}), clock_.elapsedMs());
  if (rules.unreadMail()) noteUnreadMail();
  bool again = true;  // the first cycle runs after the window has had its turn
  const QPointer<LineWait> alive(this);
  for (;;) {
    // A cycle that changed a lamp runs the next at once, so the other lamp follows.
    if (again) {
      QEventLoop turn;
      QTimer::singleShot(0, &turn, [&turn] { turn.exit(kWoken); });
      if (turn.exec() != kWoken || !alive) return QString();
    } else if (!sleep(std::max<qint64>(0, rules.nextDeadline() - clock_.elapsedMs()))) {
      return QString();
    }
    if (comm_.PendingCount() > 0) {
      const QString text = comm_.TakeReceived();
      comm_.DisplayText(text);
      rules.feed(text, clock_.elapsedMs());
      if (rules.unreadMail()) noteUnreadMail();
    }
    if (targets_.abortFlag == QStringLiteral("ON")) rules.abort();
    if (const std::optional<QString> result = rules.tick(clock_.elapsedMs())) {
      if (result->isEmpty()) targets_.abortFlag.clear();
      if (*result == QStringLiteral("GD")) carried_ = rules.rest();
      return *result;
    }
    again = updateLamps();
  }
}

void LineWait::noteUnreadMail() {
  targets_.setPanel(1, QStringLiteral("未読メールあり"));
  targets_.unreadMail = QStringLiteral("Yes");
}

bool LineWait::updateLamps() {
  const QString cs = QStringLiteral("CS");
  const QString cd = QStringLiteral("CD");
  const bool carrier = comm_.CarrierDetect();
  const bool clear = comm_.ClearToSend();
  if (carrier && targets_.panel(3).isEmpty()) {
    targets_.setPanel(3, cd);
  } else if (!carrier && targets_.panel(3) == cd) {
    targets_.setPanel(3, QString());
  } else if (clear && targets_.panel(2).isEmpty()) {
    targets_.setPanel(2, cs);
  } else if (!clear && targets_.panel(2) == cs) {
    targets_.setPanel(2, QString());
  } else {
    return false;
  }
  return true;
}

bool LineWait::pause(int ms) {
  const qint64 start = clock_.elapsedMs();
  const Announced announced(*this, QString(), ms);
  for (;;) {
    const qint64 left = ms - (clock_.elapsedMs() - start);
    if (left <= 0) return true;
    if (!sleep(left)) return false;
  }
}

bool LineWait::waitUntil(const std::function<bool()>& done, int ms) {
  const qint64 start = clock_.elapsedMs();
  for (;;) {
    if (done()) return true;
    const qint64 left = ms - (clock_.elapsedMs() - start);
    if (left <= 0) return true;
    if (!sleep(left)) return false;
  }
}
