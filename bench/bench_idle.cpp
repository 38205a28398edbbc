// What the program costs while nothing happens: the main window (offscreen
// platform unless QT_QPA_PLATFORM says otherwise) logged in on the simulated
// host, then left alone for 10 seconds. Prints the timer events and event
// loop wake-ups a second (voluntary context switches of the main thread) and,
// last, "cpu-share: N.NNNN", the process's CPU time / wall time.

#include "bench/bench_common.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/null_secret_store.h"
#include "platform/program_home.h"
#include "shell/mainx.h"
#include "sim/sim_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kIdleSeconds = 10;

// The login runs fast; the idle time after it is real time.
class LoginClock final : public Clock {
 public:
  qint64 elapsedMs() const override { return startMs_ + static_cast<qint64>(since_.elapsed() * speed_); }
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  void sleepBlocking(int programMs) override {
    QThread::msleep(static_cast<unsigned long>(realMs(programMs)));
  }
  void setSpeed(double speed) {
    startMs_ = elapsedMs();
    since_.restart();
    speed_ = speed;
  }

 private:
  int realMs(qint64 programMs) const {
    return programMs <= 0 ? 0 : std::max(1, static_cast<int>(static_cast<double>(programMs) / speed_));
  }
  void arm(ClockTimer& timer, qint64 dueMs) override { timer.wallTimer().start(realMs(dueMs - elapsedMs())); }
  void disarm(ClockTimer& timer) override { timer.wallTimer().stop(); }

  QElapsedTimer since_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  qint64 startMs_ = 0;
  double speed_ = 50;
};

// Any box the idle window would raise is a fault of the benchmark's run.
class NoDialogs final : public Dialogs {
 public:
  Answer message(QWidget*, Icon, const QString& title, const QString& text, Buttons) override {
    std::fprintf(stderr, "bench_idle: box %s: %s\n", qPrintable(title), qPrintable(text));
    return Answer::No;
  }
  std::optional<QString> openFile(QWidget*, const FileRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return std::nullopt; }
  std::optional<SecretAnswer> askSecret(QWidget*, const SecretRequest&) override { return std::nullopt; }
};

class QuietDesktop final : public Desktop {
 public:
  bool openTextEditor(const QString&) override { return false; }
  bool openShiftJisText(const QString&) override { return false; }
  void beep() override {}
};

// Counts timer events, whoever they are for.
class TimerCount : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++count;
    return QObject::eventFilter(watched, event);
  }
  long count = 0;
};

long voluntarySwitches() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  NoDialogs dialogs;
  LoginClock clock;
  QuietDesktop desktop;
  NullSecretStore secrets;
  Mainx window(MainxServices{.home = ProgramHome(dir.path()),
                             .dialogs = dialogs,
                             .clock = clock,
                             .desktop = desktop,
                             .secrets = secrets,
                             .lines = [&clock](int) { return std::make_unique<SimLine>(clock); }});
  window.settings().UserId = QStringLiteral("ABC01234");
  window.settings().Password = QStringLiteral("PASS");
  for (QString* phone :
       {&window.settings().PhoneRoad2, &window.settings().PhoneRoad3, &window.settings().PhoneRoad4,
        &window.settings().PhoneRoad5, &window.settings().PhoneRoad7})
    *phone = QStringLiteral("0120-00-0003");
  window.showOnScreen();
  window.dialCommand();
  if (!window.flags().online()) {
    std::fputs("bench_idle: the login on the simulated host failed\n", stderr);
    return 1;
  }
  clock.setSpeed(1);
  QEventLoop settle;
  QTimer::singleShot(1000, &settle, &QEventLoop::quit);
  settle.exec();

  TimerCount timers;
  app.installEventFilter(&timers);
  const long switchesBefore = voluntarySwitches();
  const double cpuBefore = bench::cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop idle;
  QTimer::singleShot(kIdleSeconds * 1000, &idle, &QEventLoop::quit);
  idle.exec();
  const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = bench::cpuSeconds() - cpuBefore;
  const long switches = voluntarySwitches() - switchesBefore;

  std::printf("online and idle for %d s, %s platform\n", kIdleSeconds,
              qPrintable(QGuiApplication::platformName()));
  std::printf("timer events a second: %.1f\n", static_cast<double>(timers.count) / seconds);
  std::printf("wake-ups a second: %.1f\n", static_cast<double>(switches) / seconds);
  std::printf("cpu-share: %.4f\n", cpu / seconds);
  return 0;
}
