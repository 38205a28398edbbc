// What a quiet wait of the login costs: a 10-second WaitFor on the simulated
// modem's line with nothing arriving, its process CPU time beside its wall
// time. The last line is the share of one core it used.
#include "connection/line_activity.h"
#include "connection/wait_for.h"
#include "core/clock.h"
#include "sim/sim_line.h"
#include "terminal/comm.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  SystemClock clock;
  LineActivity activity;
  Comm comm(activity.watch([&clock](int) { return std::make_unique<SimLine>(clock); }), clock);
  comm.setReceiveNotify(false);
  if (comm.OpenPort()) {
    std::fprintf(stderr, "the simulated line did not open\n");
    return 1;
  }
  QString abortFlag;
  QString unreadMail;
  QString panels[4];
  LineWait wait(comm, clock, activity,
                WaitTargets{.abortFlag = abortFlag,
                            .unreadMail = unreadMail,
                            .panel = [&](int panel) { return panels[panel]; },
                            .setPanel = [&](int panel, const QString& text) { panels[panel] = text; }});

  const double cpuBefore = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  const QString result = waitResultCode(wait.WaitFor(QStringLiteral("never arrives"), 10));
  const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu = cpuSeconds() - cpuBefore;

  std::printf("result: %s\n", result.toUtf8().constData());
  std::printf("wall-seconds: %.3f\n", wallSeconds);
  std::printf("cpu-seconds: %.3f\n", cpu);
  std::printf("cpu-share: %.3f\n", cpu / wallSeconds);
  return 0;
}
