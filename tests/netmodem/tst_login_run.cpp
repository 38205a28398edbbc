#include "common/memory_secret_store.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "connection/comm_event_handler.h"
#include "connection/login_recording.h"
#include "connection/login_replay_run.h"
#include "core/emulation/screen_text.h"
#include "netmodem/directory.h"
#include "netmodem/net_line.h"
#include "terminal/comm.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QByteArray kPassword = "s3cret-Pw";

// A host on a loopback port with a login of its own: a greeting that changes
// with every call, "login:" with echo, "Password:" without, then a menu.
class LoginHost : public QObject {
 public:
  explicit LoginHost(VirtualClock& clock) : clock_(clock) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, &LoginHost::accept);
  }

  quint16 port() const { return server_.serverPort(); }
  bool callerGone() const { return !caller_ || caller_->state() == QAbstractSocket::UnconnectedState; }
  void hangUp() {
    if (caller_) caller_->disconnectFromHost();
  }

  bool prompts = true;  // false: the greeting and nothing more
  int pieceMs = 0;      // a prompt goes out two characters at a time, this far apart
  qint64 delayMs = 0;   // a prompt goes out this long after what leads to it
  QByteArray heard;     // everything the caller sent
  bool inside = false;  // the caller chose from the menu
  int calls = 0;

 private:
  enum class Stage { Name, Password, Menu, Inside };

  void accept() {
    caller_ = server_.nextPendingConnection();
    caller_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++calls;
    stage_ = Stage::Name;
    line_.clear();
    connect(caller_, &QTcpSocket::readyRead, this, &LoginHost::read);
    const QByteArray greeting = "\r\nWelcome to the test host, caller " + QByteArray::number(calls) +
                                ". It is 12:0" + QByteArray::number(calls) + ".\r\n";
    if (prompts) {
      say(greeting, "login: ");
    } else {
      caller_->write(greeting);
    }
  }

  // `lead` at once, `prompt` as the host's timing says.
  void say(const QByteArray& lead, const QByteArray& prompt) {
    if (delayMs == 0 && pieceMs == 0) return void(caller_->write(lead + prompt));
    caller_->write(lead);
    const QPointer<QTcpSocket> caller = caller_;
    for (qsizetype at = 0; at < prompt.size(); at += 2) {
      clock_.at(delayMs + at / 2 * pieceMs, this, [caller, piece = prompt.mid(at, 2)] {
        if (caller) caller->write(piece);
      });
    }
  }

  void read() {
    const QByteArray bytes = caller_->readAll();
    heard += bytes;
    for (const char c : bytes) {
      if (c == '\n') continue;
      if (c != '\r') {
        line_ += c;
        if (stage_ != Stage::Password) caller_->write(QByteArray(1, c));
        continue;
      }
      const QByteArray line = std::exchange(line_, {});
      switch (stage_) {
        case Stage::Name:
          stage_ = Stage::Password;
          say("\r\n", "Password: ");
          break;
        case Stage::Password:
          if (line != kPassword) {
            stage_ = Stage::Name;
            say("\r\nLogin incorrect\r\n", "login: ");
            break;
          }
          stage_ = Stage::Menu;
          say("\r\nLast login: call " + QByteArray::number(calls - 1) +
                  "\r\nMain menu\r\n1) News  2) Mail\r\n",
              "Select [1-2]: ");
          break;
        case Stage::Menu:
          if (line == "1") {
            stage_ = Stage::Inside;
            inside = true;
            caller_->write("\r\nNo news today.\r\n");
          }
          break;
        case Stage::Inside:
          break;
      }
    }
  }

  VirtualClock& clock_;
  QTcpServer server_;
  QPointer<QTcpSocket> caller_;
  Stage stage_ = Stage::Name;
  QByteArray line_;
};

// The terminal on the network modem, with the main window's comm event: what
// comes in is shown, and whoever watches the call sees it taken.
struct Call {
  VirtualClock& clock;
  QTemporaryDir dir;
  Comm comm{
      [this](int) { return std::make_unique<NetLine>(clock, dir.filePath(QStringLiteral("phonebook.ini"))); },
      clock};
  QString transferMode;
  qint64 captured = 0;
  CommEventHandler events{comm, {transferMode, captured, [](int, const QString&) {}, {}, {}, {}}};

  explicit Call(VirtualClock& c) : clock(c) {
    QObject::connect(&comm, &Comm::commEvent, &events, &CommEventHandler::onCommEvent);
    comm.setReceiveNotify(true);
  }
  bool dial(quint16 port) {
    if (comm.OpenPort()) return false;
    comm.SendText(QStringLiteral("ATDT127.0.0.1:%1\r").arg(port));
    return clock.runUntil([this] { return comm.CarrierDetect(); }, 60'000);
  }
  QString cursorLine() const {
    return rowText(comm.terminal().screen(), comm.terminal().state().cursorRow());
  }
};

// Types a line on the screen as the user does, key by key, letting the host answer each.
bool typeLine(Call& t, LoginHost& host, const QString& text, bool echoed) {
  for (const QChar c : text) {
    const qsizetype before = host.heard.size();
    QTest::keyClicks(t.comm.view(), QString(c));
    if (!t.clock.runUntil([&] { return host.heard.size() > before; }, 10'000)) return false;
    t.clock.runFor(200);
  }
  if (echoed && !t.cursorLine().contains(text)) return false;
  QTest::keyClick(t.comm.view(), Qt::Key_Return);
  return t.clock.runUntil([&] { return host.heard.endsWith('\r') || host.heard.endsWith('\n'); }, 10'000);
}

QList<LoginStep> recordedLogin() {
  LoginStep name{QStringLiteral("login:"), QStringLiteral("guest"), {}, LoginStep::kDefaultLimitMs, {}};
  LoginStep password{
      QStringLiteral("Password:"), {}, QStringLiteral("test-host-2"), LoginStep::kDefaultLimitMs, {}};
  LoginStep menu{QStringLiteral("Select [1-2]:"), QStringLiteral("1"), {}, LoginStep::kDefaultLimitMs, {}};
  return {name, password, menu};
}

QStringList* traced = nullptr;

void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (traced) *traced << QString::fromLatin1(context.category) + u' ' + message;
}

// Every category of the program on, and what they say kept.
class Trace {
 public:
  Trace() {
    traced = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("quorrin.*.debug=true"));
    previous_ = qInstallMessageHandler(keep);
  }
  ~Trace() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    traced = nullptr;
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  QStringList lines;

 private:
  QtMessageHandler previous_ = nullptr;
};

}  // namespace

// A login done by hand on one call, written down, and run by the program on the next.
class TestLoginRun : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void recordThenReplay() {
    VirtualClock clock;
    LoginHost host(clock);
    MemorySecretStore store;
    ScriptedDialogs dialogs;
    const Trace trace;

    QList<LoginStep> steps;
    {
      Call t(clock);
      QVERIFY(t.dial(host.port()));
      LoginRecording recording(t.comm, QStringLiteral("test-host"));
      QVERIFY(t.clock.runUntil([&] { return t.cursorLine().contains(QStringLiteral("login:")); }, 10'000));
      QVERIFY(typeLine(t, host, QStringLiteral("guest"), true));
      QVERIFY(t.clock.runUntil([&] { return t.cursorLine().contains(QStringLiteral("Password:")); }, 10'000));
      QVERIFY(typeLine(t, host, QString::fromLatin1(kPassword), false));
      QVERIFY(t.clock.runUntil([&] { return t.cursorLine().contains(QStringLiteral("Select")); }, 10'000));
      QVERIFY(typeLine(t, host, QStringLiteral("1"), true));
      VTRY_VERIFY(host.inside);
      const LoginRecording::Recorded recorded = recording.finish(store);
      steps = recorded.steps;
      QVERIFY(recorded.notKept.isEmpty());
      // The typed bytes reached the host as they were.
      QCOMPARE(host.heard, "guest\r" + kPassword + "\r1\r");
    }
    QCOMPARE(steps.size(), 3);
    for (LoginStep& step : steps) step.limitMs = LoginStep::kDefaultLimitMs;
    QCOMPARE(steps, recordedLogin());
    QCOMPARE(store.secrets().value(QStringLiteral("test-host-2")), QString::fromLatin1(kPassword));
    VTRY_VERIFY(host.callerGone());

    // The entry as phonebook.ini would hold it.
    DirectoryEntry entry;
    entry.name = QStringLiteral("test host");
    entry.target.host = QStringLiteral("127.0.0.1");
    entry.target.port = host.port();
    entry.steps = steps;
    Directory directory;
    QCOMPARE(directory.add(entry), QString());
    const QByteArray onDisk = directory.toBytes();
    QVERIFY(onDisk.contains("test-host-2"));
    QVERIFY(!onDisk.contains(kPassword));

    host.heard.clear();
    host.inside = false;
    Call t(clock);
    QVERIFY(t.dial(host.port()));
    QStringList progress;
    LoginReplayRun run({t.comm, store, dialogs, nullptr, [&](const QString& text) { progress << text; }},
                       steps, entry.name);
    std::optional<bool> loggedIn;
    connect(&run, &LoginReplayRun::finished, this, [&](bool ok) { loggedIn = ok; });
    VTRY_VERIFY(loggedIn.has_value());
    QVERIFY(*loggedIn);
    VTRY_VERIFY(host.inside);
    QCOMPARE(host.heard, "guest\r" + kPassword + "\r1\r");
    QVERIFY(progress.contains(QStringLiteral("ログイン 2/3: 「Password:」を待っています")));
    QCOMPARE(progress.last(), QString());
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(!trace.lines.isEmpty());
    for (const QString& line : trace.lines)
      QVERIFY2(!line.contains(QString::fromLatin1(kPassword)), qPrintable(line));
  }
};

QUORRIN_TEST(TestLoginRun);
#include "tst_login_run.moc"
