#include "connection/wait_for.h"

#include "connection/line_activity.h"
#include "connection/line_lamps.h"
#include "connection/wait_log.h"
#include "core/clock.h"
#include "core/run_flags.h"
#include "core/wait_rules.h"
#include "terminal/comm.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>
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
  connect(&comm_, &Comm::heldBytesReceived, &loop, wakeUp);
  connect(&comm_, &Comm::hangUpEnded, &loop, wakeUp);
  connect(this, &LineWait::wakeRequested, &loop, wakeUp);
  ClockTimer deadline(clock_);
  deadline.setSingleShot(true);
  connect(&deadline, &ClockTimer::timeout, &loop, wakeUp);
  if (programMs >= 0) deadline.start(programMs);
  const int how = loop.exec();
  return alive && how == kWoken;
}

WaitResult LineWait::WaitFor(const QString& expected, int timeoutSeconds) {
  WaitRules rules(expected, timeoutSeconds, clock_.elapsedMs());
  qCDebug(lcWait) << "waiting" << timeoutSeconds << "s for" << expected;
  const Announced announced(*this, expected, qint64{timeoutSeconds} * 1000);
  // Already on the screen: it came with the previous wait's answer.
  rules.feed(std::exchange(carried_, {}), clock_.elapsedMs());
  if (rules.unreadMail()) noteUnreadMail();
  bool again = true;  // the first cycle runs after the window has had its turn
  const qint64 limitEnds = rules.nextDeadline();
  bool lengthened = false;
  const QPointer<LineWait> alive(this);
  for (;;) {
    // A cycle that changed a lamp runs the next at once, so the other lamp follows.
    if (again) {
      QEventLoop turn;
      QTimer::singleShot(0, &turn, [&turn] { turn.exit(kWoken); });
      if (turn.exec() != kWoken || !alive) return WaitResult::HangUp;
    } else if (!sleep(std::max<qint64>(0, rules.nextDeadline() - clock_.elapsedMs()))) {
      return WaitResult::HangUp;
    }
    if (comm_.PendingCount() > 0) {
      const QString text = comm_.TakeReceived();
      comm_.DisplayText(text);
      rules.feed(text, clock_.elapsedMs());
      if (rules.unreadMail()) noteUnreadMail();
      if (!lengthened && rules.nextDeadline() > limitEnds) {
        lengthened = true;
        Q_EMIT waitLengthened();
      }
    }
    if (run_flag::abortAsked(targets_.abortFlag)) rules.abort();
    if (const std::optional<WaitResult> result = rules.tick(clock_.elapsedMs())) {
      if (*result == WaitResult::HangUp) targets_.abortFlag.clear();
      if (*result == WaitResult::Found) carried_ = rules.rest();
      qCDebug(lcWait) << "wait for" << expected << "ended:" << waitResultCode(*result);
      return *result;
    }
    again = updateLamps();
  }
}

WaitResult LineWait::run(LoginReplay& login, const std::function<void(const LoginReplay::Event&)>& act) {
  const QPointer<LineWait> alive(this);
  // Already on the screen: it came with the previous wait's answer.
  login.feed(std::exchange(carried_, {}), clock_.elapsedMs());
  if (login.unreadMail()) noteUnreadMail();
  std::optional<Announced> announced;
  qsizetype announcedStep = -1;
  qint64 limitEnds = 0;
  bool lengthened = false;
  bool again = true;  // each step's first cycle runs after the window has had its turn
  for (;;) {
    if (login.stepIndex() != announcedStep) {
      announced.reset();
      announcedStep = login.stepIndex();
      lengthened = false;
      const LoginStep* step = login.waitingStep();
      if (step && !step->waitFor.isEmpty()) {
        const qint64 limitMs = (step->limitMs + 999) / 1000 * 1000;
        qCDebug(lcWait) << "waiting" << limitMs / 1000 << "s for" << step->waitFor;
        announced.emplace(*this, step->waitFor, limitMs);
        limitEnds = login.nextDeadline().value_or(0);
      }
    }
    if (again) {
      QEventLoop turn;
      QTimer::singleShot(0, &turn, [&turn] { turn.exit(kWoken); });
      if (turn.exec() != kWoken || !alive) return WaitResult::HangUp;
    } else {
      const std::optional<qint64> deadline = login.nextDeadline();
      if (!sleep(deadline ? std::max<qint64>(0, *deadline - clock_.elapsedMs()) : -1))
        return WaitResult::HangUp;
    }
    if (comm_.PendingCount() > 0) {
      const QString text = comm_.TakeReceived();
      comm_.DisplayText(text);
      login.feed(text, clock_.elapsedMs());
      if (login.unreadMail()) noteUnreadMail();
      if (!lengthened && login.nextDeadline().value_or(0) > limitEnds && announced) {
        lengthened = true;
        Q_EMIT waitLengthened();
      }
    }
    if (run_flag::abortAsked(targets_.abortFlag)) login.abort();
    again = false;
    if (const std::optional<LoginReplay::Event> event = login.tick(clock_.elapsedMs())) {
      switch (event->kind) {
        case LoginReplay::Event::Kind::Done:
          carried_ = login.rest();
          return WaitResult::Found;
        case LoginReplay::Event::Kind::Failed: {
          const WaitResult result = event->failure->waitResult();
          if (result == WaitResult::HangUp) targets_.abortFlag.clear();
          qCDebug(lcWait) << "login ended at step" << event->failure->step << ":" << waitResultCode(result);
          return result;
        }
        case LoginReplay::Event::Kind::Send:
        case LoginReplay::Event::Kind::NeedSecret:
          // The step's wait is over once its text has come, before its line goes.
          announced.reset();
          act(*event);
          if (!alive) return WaitResult::HangUp;
          again = true;
          continue;
      }
    }
    again = updateLamps();
  }
}

void LineWait::noteUnreadMail() {
  qCDebug(lcWait) << "unread mail announced";
  targets_.setPanel(1, QStringLiteral("未読メールあり"));
  targets_.unreadMail = run_flag::mailText(true);
}

// One lamp a cycle, the carrier's first.
bool LineWait::updateLamps() {
  for (const auto& [lamp, on] : {std::pair{Lamp::CarrierDetect, comm_.CarrierDetect()},
                                 std::pair{Lamp::ClearToSend, comm_.ClearToSend()}}) {
    if (lampLit(lamp, targets_.panel(static_cast<int>(lamp))) == on) continue;
    showLamp(targets_.setPanel, lamp, on);
    return true;
  }
  return false;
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
