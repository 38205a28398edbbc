// What the program costs while nothing happens: a call on a serial port with
// modem lines, a pseudo-terminal that answers the modem-line calls as a
// port's driver does, left alone for 10 seconds; then the main window
// (offscreen platform unless QT_QPA_PLATFORM says otherwise) logged in on the
// simulated host, left alone as long. Prints the timer events and wake-ups a
// second (voluntary context switches: of the main thread, and of all threads)
// and, last, "cpu-share: N.NNNN" for the main window, the process's CPU time
// / wall time.

#include "bench/bench_common.h"
#include "common/modem_line_port.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/null_secret_store.h"
#include "platform/program_home.h"
#include "shell/mainx.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"
#include "terminal/serial_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <dirent.h>
#include <sys/ioctl.h>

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

long voluntarySwitches(const QString& statusPath = QStringLiteral("/proc/thread-self/status")) {
  QFile status(statusPath);
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
  return 0;
}

// Of every thread of the process, the ones that ended not counted.
long voluntarySwitchesOfAllThreads() {
  long switches = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] != '.')
      switches += voluntarySwitches(
          QStringLiteral("/proc/self/task/%1/status").arg(QString::fromLatin1(task->d_name)));
  }
  ::closedir(tasks);
  return switches;
}

struct Idle {
  double seconds;
  double cpu;
  long mainSwitches;
  long allSwitches;
  long timerEvents;
};

Idle idleFor(QCoreApplication& app, int seconds) {
  TimerCount timers;
  app.installEventFilter(&timers);
  const long mainBefore = voluntarySwitches();
  const long allBefore = voluntarySwitchesOfAllThreads();
  const double cpuBefore = bench::cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop idle;
  QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
  idle.exec();
  app.removeEventFilter(&timers);
  return {.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9,
          .cpu = bench::cpuSeconds() - cpuBefore,
          .mainSwitches = voluntarySwitches() - mainBefore,
          .allSwitches = voluntarySwitchesOfAllThreads() - allBefore,
          .timerEvents = timers.count};
}

void print(const Idle& idle) {
  std::printf("timer events a second: %.1f\n", static_cast<double>(idle.timerEvents) / idle.seconds);
  std::printf("wake-ups a second: %.1f (all threads %.1f)\n",
              static_cast<double>(idle.mainSwitches) / idle.seconds,
              static_cast<double>(idle.allSwitches) / idle.seconds);
}

// A call on a port with modem lines: the terminal shown, carrier up, nothing arriving.
void idleOnSerialPort(QCoreApplication& app) {
  const ModemLinePort port(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD);
  if (!port.isValid()) {
    std::fputs("bench_idle: no pseudo-terminal\n", stderr);
    std::exit(1);
  }
  const QString device = port.slavePath();
  SystemClock clock;
  Comm comm([device](int) { return std::make_unique<SerialLine>(device); }, clock);
  if (comm.OpenPort()) {
    std::fputs("bench_idle: the stand-in serial port did not open\n", stderr);
    std::exit(1);
  }
  comm.view()->show();
  QEventLoop settle;
  QTimer::singleShot(1000, &settle, &QEventLoop::quit);
  settle.exec();
  if (!comm.CarrierDetect()) {
    std::fputs("bench_idle: the port's modem lines were not read\n", stderr);
    std::exit(1);
  }
  const Idle idle = idleFor(app, kIdleSeconds);
  std::printf("a call on a serial port with modem lines, idle for %d s\n", kIdleSeconds);
  print(idle);
  comm.ClosePort();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  idleOnSerialPort(app);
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

  const Idle idle = idleFor(app, kIdleSeconds);
  std::printf("online on the simulated host and idle for %d s, %s platform\n", kIdleSeconds,
              qPrintable(QGuiApplication::platformName()));
  print(idle);
  std::printf("cpu-share: %.4f\n", idle.cpu / idle.seconds);
  return 0;
}
