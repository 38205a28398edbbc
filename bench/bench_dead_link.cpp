// How long the network modem takes to notice a link that died, for real: a
// call to a host on 127.0.0.1 in a network namespace of the program's own,
// logged in and left idle, then one fault at a time, timed from the fault to
// the modem's "NO CARRIER":
//   - every packet of the call silently dropped (nftables), SSH, telnet and
//     raw TCP, the line idle; and raw TCP with the terminal typing into it;
//   - the SSH server's process for the session killed;
//   - the TCP connection reset by the host.
// Each line says what was measured, the bound the README gives and the notice
// the user saw; the last line is "worst-share: N.NN", the slowest detection
// as a share of its bound (at most 1 when every bound holds).
//
// Usage: bench_dead_link [<seconds>/<count> [rounds]]   (the checks, 15/3 unless given)
//
// Making a network namespace and its firewall needs root, or an ordinary user
// where the kernel allows user namespaces; without either it says so and ends
// with 77. Needs nft (nftables) and, for SSH, Debian's openssh-server.

#include "common/blackhole.h"
#include "core/clock.h"
#include "modem/telnet_engine.h"
#include "netmodem/keep_alive.h"
#include "netmodem/net_line.h"
#include "netmodem/ssh_questions.h"
#include "netmodem/sshd_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kExitSkipped = 77;
// The kernel looks at a retransmission's limit only when it would retransmit: a
// limit on unacknowledged data may be found out up to this much after it passed.
constexpr qint64 kRetransmitStepMs = 2'000;
// Beyond the bound, how long a measurement waits before it calls the bound broken.
constexpr qint64 kGraceMs = 30'000;

bool writeTo(const char* path, const QByteArray& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
  ::close(fd);
  return ok;
}

// A network of the program's own, before any thread starts; empty when made, else why not.
QString enterOwnNetwork() {
  if (::geteuid() == 0) return ::unshare(CLONE_NEWNET) == 0 ? QString() : QStringLiteral("unshare failed");
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    return QStringLiteral("this user may not make a user namespace; run it as root");
  writeTo("/proc/self/setgroups", "deny");
  if (!writeTo("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
      !writeTo("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
    return QStringLiteral("the user namespace's ids could not be mapped; run it as root");
  return {};
}

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool ok = process.waitForFinished(10'000) && process.exitCode() == 0;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return ok;
}

bool waitFor(const std::function<bool()>& done, qint64 ms) {
  const QDeadlineTimer limit(ms);
  while (!done()) {
    if (limit.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// The network modem as the terminal uses it, on the wall clock.
struct Caller {
  SystemClock clock;
  QTemporaryDir dir;
  TrustThisTime trust;
  NetLine line;
  QByteArray got;
  QStringList notices;
  bool typing = false;

  explicit Caller(const QString& sshFolder)
      : line(clock, dir.filePath(QStringLiteral("phonebook.ini")), &trust) {
    if (!sshFolder.isEmpty()) line.setSshFolder(sshFolder);
    QObject::connect(&line, &Line::readyRead, &line, [this] { got += line.readAll(); });
    QObject::connect(&line, &Line::notice, &line, [this](const QString& text) { notices << text; });
    LineParameters parameters;
    parameters.speed = 57600;
    line.open(parameters);
  }
  bool call(const QByteArray& address) {
    line.write("ATDT" + address + "\r");
    return waitFor([this] { return got.contains("CONNECT") || got.contains("NO CARRIER"); }, 30'000) &&
           got.contains("CONNECT");
  }
  bool dropped() const { return got.indexOf("NO CARRIER") > got.indexOf("CONNECT"); }
};

// A host that says a prompt and then waits, over raw TCP or speaking telnet;
// it can reset its connection.
class PromptHost : public QObject {
 public:
  explicit PromptHost(bool telnet) : telnet_(telnet) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      caller_ = server_.nextPendingConnection();
      if (telnet_) {
        engine_ = std::make_unique<TelnetEngine>(TelnetEngine::Role::Server);
        engine_->start();
        engine_->send("login: ");
        caller_->write(engine_->takeToPeer());
        connect(caller_, &QTcpSocket::readyRead, this, [this] {
          engine_->fromPeer(caller_->readAll());
          caller_->write(engine_->takeToPeer());
        });
      } else {
        caller_->write("login: ");
        connect(caller_, &QTcpSocket::readyRead, this, [this] { caller_->readAll(); });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  // Ends the connection with a reset rather than a close.
  void reset() {
    if (!caller_) return;
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(caller_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    caller_->abort();
  }

 private:
  bool telnet_;
  QTcpServer server_;
  QPointer<QTcpSocket> caller_;
  std::unique_ptr<TelnetEngine> engine_;
};

struct Measure {
  QString what;
  qint64 boundMs;
  std::optional<qint64> tookMs;
  QString notice;
};

// Times from the fault to NO CARRIER, the line left idle or typed into from the fault on, once a second.
std::optional<qint64> timeDrop(Caller& caller, const std::function<void()>& fault, qint64 boundMs) {
  QElapsedTimer since;
  fault();
  since.start();
  QTimer typing;
  QObject::connect(&typing, &QTimer::timeout, &caller.line, [&caller] { caller.line.write("x"); });
  if (caller.typing) {
    caller.line.write("x");
    typing.start(1000);
  }
  if (!waitFor([&caller] { return caller.dropped(); }, boundMs + kGraceMs)) return std::nullopt;
  return since.elapsed();
}

Measure tcpCase(const QString& what, bool telnet, bool type, const KeepAliveRules& rules, bool reset,
                qint64 boundMs) {
  PromptHost host(telnet);
  Caller caller({});
  Measure m{what, boundMs, std::nullopt, {}};
  const QByteArray address = "127.0.0.1:" + QByteArray::number(host.port()) + (telnet ? ",telnet" : ",raw") +
                             ",alive=" + formatKeepAlive(rules).toLatin1();
  if (!caller.call(address) || !waitFor([&] { return caller.got.contains("login: "); }, 10'000)) {
    m.notice = QStringLiteral("the call was not made");
    return m;
  }
  caller.typing = type;
  std::unique_ptr<Blackhole> hole;
  m.tookMs = timeDrop(
      caller,
      [&] {
        if (reset) return host.reset();
        hole = std::make_unique<Blackhole>(host.port());
      },
      boundMs);
  if (hole && !hole->ok()) m.notice = QStringLiteral("nft could not drop the packets");
  if (m.notice.isEmpty()) m.notice = caller.notices.join(u' ');
  return m;
}

QString shellProblem(SshdHost& sshd) {
  if (!sshd.problem().isEmpty()) return sshd.problem();
  return sshd.terminalsProblem();
}

Measure sshCase(const QString& what, bool kill, const KeepAliveRules& rules, qint64 boundMs) {
  SshdHost sshd({.command = QStringLiteral("/bin/sh -c 'echo ready; exec sleep 100000'")});
  Measure m{what, boundMs, std::nullopt, {}};
  if (const QString problem = shellProblem(sshd); !problem.isEmpty()) {
    m.notice = problem;
    return m;
  }
  Caller caller(sshd.clientFolder());
  if (!caller.call(sshd.address() + ",alive=" + formatKeepAlive(rules).toLatin1()) ||
      !waitFor([&] { return caller.got.contains("ready"); }, 10'000)) {
    m.notice = QStringLiteral("the call was not made: ") + QString::fromLocal8Bit(caller.got);
    return m;
  }
  std::unique_ptr<Blackhole> hole;
  m.tookMs = timeDrop(
      caller,
      [&] {
        if (!kill) {
          hole = std::make_unique<Blackhole>(sshd.port());
          return;
        }
        for (const qint64 pid : sshd.connectionProcesses()) ::kill(static_cast<pid_t>(pid), SIGKILL);
      },
      boundMs);
  if (hole && !hole->ok()) m.notice = QStringLiteral("nft could not drop the packets");
  if (m.notice.isEmpty()) m.notice = caller.notices.join(u' ');
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const QString entered = enterOwnNetwork();
  QCoreApplication app(argc, argv);
  if (!entered.isEmpty()) {
    std::printf("bench_dead_link needs a network of its own: %s\n", qPrintable(entered));
    return kExitSkipped;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty()) {
    std::printf("bench_dead_link needs nft (Debian's nftables)\n");
    return kExitSkipped;
  }
  run(QStringLiteral("ip"),
      {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
  const QStringList arguments = app.arguments();
  const std::optional<KeepAliveRules> given = parseKeepAlive(arguments.value(1, QStringLiteral("15/3")));
  if (!given || given->off()) {
    std::printf("usage: bench_dead_link [<seconds>/<count> [rounds]]\n");
    return 2;
  }
  const KeepAliveRules rules = *given;
  const int rounds = std::max(1, arguments.value(2, QStringLiteral("1")).toInt());
  const TcpKeepAlive tcp = tcpKeepAlive(rules);
  const qint64 silence = rules.silenceMs();
  const qint64 unacknowledged = tcp.userTimeoutMs;

  double worst = 0;
  bool broken = false;
  for (int round = 1; round <= rounds; ++round) {
    const QList<Measure> measures{
        sshCase(QStringLiteral("ssh, packets dropped"), false, rules, silence),
        tcpCase(QStringLiteral("telnet, packets dropped"), true, false, rules, false, silence),
        tcpCase(QStringLiteral("raw, packets dropped"), false, false, rules, false, silence),
        tcpCase(QStringLiteral("raw, packets dropped, typing"), false, true, rules, false,
                unacknowledged + kRetransmitStepMs),
        sshCase(QStringLiteral("ssh, server's session killed"), true, rules, 5'000),
        tcpCase(QStringLiteral("raw, connection reset"), false, false, rules, true, 5'000),
    };
    for (const Measure& m : measures) {
      if (!m.tookMs) {
        broken = true;
        std::printf("round %d  %-32s  not noticed within %.1f s  (bound %.1f s)  %s\n", round,
                    qPrintable(m.what), double(m.boundMs + kGraceMs) / 1000, double(m.boundMs) / 1000,
                    qPrintable(m.notice));
        continue;
      }
      worst = std::max(worst, double(*m.tookMs) / double(m.boundMs));
      std::printf("round %d  %-32s  %6.1f s  (bound %.1f s)  %s\n", round, qPrintable(m.what),
                  double(*m.tookMs) / 1000, double(m.boundMs) / 1000, qPrintable(m.notice));
    }
    std::fflush(stdout);
  }
  std::printf("worst-share: %.2f\n", broken ? 99.0 : worst);
  return 0;
}
