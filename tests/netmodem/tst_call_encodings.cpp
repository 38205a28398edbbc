#include "common/file_bytes.h"
#include "common/mainx_fixture.h"
#include "common/net_call.h"
#include "common/tcp_host.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "connection/comm_event_handler.h"
#include "connection/running_capture.h"
#include "core/cp932.h"
#include "core/emulation/screen_text.h"
#include "core/run_flags.h"
#include "netmodem/net_line.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A host on a loopback port that greets each caller with `greeting`, as
// bytes of its own encoding, and keeps what it hears.
class GreetingHost : public QObject {
 public:
  GreetingHost() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      caller_ = server_.nextPendingConnection();
      caller_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      heard.clear();
      connect(caller_, &QTcpSocket::readyRead, this, [this] { heard += caller_->readAll(); });
      caller_->write(greeting);
    });
  }
  quint16 port() const { return server_.serverPort(); }
  bool callerGone() const { return !caller_ || caller_->state() == QAbstractSocket::UnconnectedState; }

  QByteArray greeting;
  QByteArray heard;

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> caller_;
};

// A text capture window as the comm event feeds it.
struct CapturedBytes : RunningCapture {
  QByteArray bytes;
  void append(const QByteArray& more) override { bytes += more; }
  void showCount(qint64) override {}
};

// The terminal on the network modem, with what these tests read off it and type into it.
struct Call : NetCall {
  using NetCall::NetCall;
  bool hangUp() {
    comm.setDtrLine(false);
    const bool down =
        clock.runUntil([this] { return !comm.CarrierDetect() && !comm.hangUpRunning(); }, 60'000);
    comm.setDtrLine(true);
    return down;
  }
  QString screen() const {
    QString text;
    for (int row = 0; row < comm.terminal().screen().rows(); ++row)
      text += rowText(comm.terminal().screen(), row) + u'\n';
    return text;
  }
  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(comm.view(), &event);
  }
};

}  // namespace

// Hosts reached over the network modem that write UTF-8 or EUC-JP, named so
// in the dial string or the phone book.
class TestCallEncodings : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void textInTheEntrysEncoding_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("typed");   // what the host hears for 日本
    QTest::addColumn<QByteArray>("pasted");  // and for a wave dash, ① and CR
    QTest::addColumn<bool>("fromBook");

    const QString utf8Shown = QStringLiteral("ようこそ─é 😀 ok");
    for (const bool fromBook : {false, true}) {
      const QByteArray how = fromBook ? "phone book, " : "dial string, ";
      QTest::newRow((how + "utf-8").constData())
          << QStringLiteral(",utf-8") << utf8Shown.toUtf8() << utf8Shown
          << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << QByteArray("\xe3\x80\x9c\xe2\x91\xa0\r") << fromBook;
      QTest::newRow((how + "euc-jp").constData())
          << QStringLiteral(",euc-jp")
          << QByteArray("\xa4\xe8\xa4\xa6\xa4\xb3\xa4\xbd\x8e\xb1\x8f\xb0\xa1 ok")
          << QStringLiteral("ようこそｱ丂 ok") << QByteArray("\xc6\xfc\xcb\xdc")
          << QByteArray("\xa1\xc1\xad\xa1\r") << fromBook;
    }
  }
  void textInTheEntrysEncoding() {
    QFETCH(QString, options);
    QFETCH(QByteArray, greeting);
    QFETCH(QString, shown);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, pasted);
    QFETCH(bool, fromBook);
    VirtualClock clock;
    GreetingHost host;
    host.greeting = greeting + "\r\n";
    Call t(clock);
    const QString address = QStringLiteral("127.0.0.1:%1,raw").arg(host.port());
    QString target = address + options;
    if (fromBook) {
      QFile book(t.dir.filePath(QStringLiteral("phonebook.ini")));
      const QByteArray line = "0120-55-0001=" + target.toUtf8() + "\n";
      QVERIFY(book.open(QIODevice::WriteOnly) && book.write(line) == line.size());
      book.close();
      target = QStringLiteral("0120-55-0001");
    }
    // The communication log and a text capture keep the host's bytes as they came.
    const QString log = t.dir.filePath(QStringLiteral("F261217.log"));
    QVERIFY(t.comm.setCaptureFileName(log));
    CapturedBytes capture;
    t.events.setRunningCapture(&capture);
    t.transferMode = run_flag::kCapturing.toString();
    QVERIFY(t.dial(target));
    VTRY_VERIFY(t.screen().contains(shown));
    QVERIFY(t.comm.terminalProfile().xterm());
    QVERIFY(capture.bytes.endsWith(host.greeting));
    t.events.setRunningCapture(nullptr);
    t.transferMode.clear();

    t.commit(QStringLiteral("日本"));
    VTRY_COMPARE(host.heard, typed);
    host.heard.clear();
    QVERIFY(t.comm.SendText(QStringLiteral("\u301C①\r")));
    VTRY_COMPARE(host.heard, pasted);
    host.heard.clear();
    // A character the encoding cannot hold is left out, the rest goes.
    QCOMPARE(t.comm.SendText(QStringLiteral("a\uD55Cb")), options == QStringLiteral(",utf-8"));
    VTRY_VERIFY(host.heard.startsWith("a") && host.heard.endsWith("b"));

    QVERIFY(t.hangUp());
    QCOMPARE(t.comm.callText().encoding, TextEncoding::Cp932);
    QCOMPARE(t.comm.terminalProfile().kind, TerminalKind::Service);
    QVERIFY(fileBytes(log).contains(host.greeting));

    // The next call to a host that names no encoding is code page 932 again.
    host.greeting = encodeCp932(QStringLiteral("こんにちは─\r\n"));
    t.comm.ClearScreen();
    QVERIFY(t.dial(address));
    VTRY_VERIFY(t.screen().contains(QStringLiteral("こんにちは─")));
    host.heard.clear();
    t.commit(QStringLiteral("日本"));
    VTRY_COMPARE(host.heard, encodeCp932(QStringLiteral("日本")));
    QVERIFY(t.hangUp());
  }

  // The service's own login speaks code page 932 even where the phone book
  // gives its number another encoding; the call after it follows the book.
  void serviceLoginIsAlwaysCp932() {
    MainxFixture f([](Settings& s) { s.AccessPoint = QStringLiteral("FENICS-LOAD3"); },
                   [](Clock& clock, const QString& dir) {
                     return std::make_unique<NetLine>(clock,
                                                      QDir(dir).filePath(QStringLiteral("phonebook.ini")));
                   });
    TcpHost service(f.clock, 3, false);
    const QByteArray book = "0120-00-0003=127.0.0.1:" + QByteArray::number(service.port()) + ",raw,utf-8\n";
    QFile file(QDir(f.dir.path()).filePath(QStringLiteral("phonebook.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(book) == book.size());
    file.close();

    f.w().dialCommand();
    QCOMPARE(f.w().flags().OnlineFlag, QStringLiteral("YES"));
    QVERIFY(f.dialogs.records().isEmpty());
    QCOMPARE(f.w().comm().callText().encoding, TextEncoding::Cp932);
    QCOMPARE(f.w().comm().terminalProfile().kind, TerminalKind::Service);
    QVERIFY(f.w().comm().terminal().screen().rows() > 0);
    f.w().comm().SendText(QStringLiteral("日本\r"));
    VTRY_VERIFY(service.heard.endsWith(encodeCp932(QStringLiteral("日本\r"))));

    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().findChild<QAction*>(QStringLiteral("M_close"))->trigger();
    VTRY_VERIFY(f.offline());
    QCOMPARE(f.w().comm().callText().encoding, TextEncoding::Cp932);
  }
};

QUORRIN_TEST(TestCallEncodings);
#include "tst_call_encodings.moc"
