#include "connection/wait_for.h"

#include "connection/line_activity.h"
#include "platform/clock.h"
#include "terminal/comm.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kWoken = 1;

// Text "keeps coming" while its pieces are less than this apart (program
// milliseconds): a wait past its time gives up only after such a quiet gap.
constexpr qint64 kQuietMs = 200;

// The modem's failure words, tested after the expected text, in this order.
const std::array<std::pair<QString, QString>, 4> kFailures{{
    {QStringLiteral("ERROR"), QStringLiteral("ER")},
    {QStringLiteral("BUSY"), QStringLiteral("BY")},
    {QStringLiteral("NO CARRIER"), QStringLiteral("NC")},
    {QStringLiteral("NO DIAL TONE"), QStringLiteral("ND")},
}};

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
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &loop, wakeUp);
  if (programMs >= 0) deadline.start(clock_.realMs(static_cast<int>(programMs)));
  const int how = loop.exec();
  return alive && how == kWoken;
}

QString LineWait::WaitFor(const QString& expected, int timeoutSeconds) {
  const qint64 start = clock_.elapsedMs();
  const qint64 timeoutMs = qint64{timeoutSeconds} * 1000;
  const Announced announced(*this, expected, timeoutMs);
  qint64 lastArrival = start - kQuietMs;
  QString received;
  bool again = true;  // the first cycle runs after the window has had its turn
  const QPointer<LineWait> alive(this);
  for (;;) {
    // A cycle that changed a lamp runs the next at once, so the other lamp follows.
    if (again) {
      QEventLoop turn;
      QTimer::singleShot(0, &turn, [&turn] { turn.exit(kWoken); });
      if (turn.exec() != kWoken || !alive) return QString();
    } else {
      const qint64 now = clock_.elapsedMs();
      const qint64 until = std::max(start + timeoutMs + 1, lastArrival + kQuietMs);
      if (!sleep(std::max<qint64>(0, until - now))) return QString();
    }
    if (comm_.PendingCount() > 0) {
      const QString text = comm_.TakeReceived();
      lastArrival = clock_.elapsedMs();
      comm_.DisplayText(text);
      received += text;
      noteUnreadMail(received);
      if (received.contains(expected)) return QStringLiteral("GD");
      for (const auto& [word, code] : kFailures)
        if (received.contains(word)) return code;
    } else {
      const qint64 now = clock_.elapsedMs();
      if (now - start > timeoutMs && now - lastArrival >= kQuietMs) return QStringLiteral("TO");
      if (targets_.abortFlag == QStringLiteral("ON")) {
        targets_.abortFlag.clear();
        return QString();
      }
    }
    again = updateLamps();
  }
}

void LineWait::noteUnreadMail(const QString& received) {
  if (!received.contains(QStringLiteral("未読"))) return;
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
