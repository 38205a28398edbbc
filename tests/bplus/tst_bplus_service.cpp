#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "core/bplus/responder.h"
#include "core/cp932.h"
#include "sim/bplus/bplus_host.h"
#include "sim/bplus/memory_folder.h"
#include "sim/bplus/test_library.h"
#include "sim/service_texts.h"
#include "sim/sim_line.h"
#include "sim/sim_session.h"
#include "terminal/comm.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace bplus;
using service_text::cp932;

namespace {

// The whole simulated far side, logged in on FENICS-ROAD3, and the program
// reduced to its transfer duties (see VirtualCall), in virtual time.
struct ServiceCall {
  SimSession session;
  std::shared_ptr<BPlusHostSetup> setup = std::make_shared<BPlusHostSetup>();
  MemoryFolder folder;
  ResponderOptions options;
  std::unique_ptr<Responder> engine;
  std::optional<qint64> startAt;
  bool sending = false;
  qint64 now = 0;
  QByteArray screen;
  std::vector<bool> ends;
  // How long each transfer's engine ran.
  std::vector<qint64> durations;
  qint64 engineStarted = 0;
  QByteArray answered;

  ServiceCall() {
    session.setProtocols(bplusHostProtocols(setup));
    session.startWithoutModem(3, now);
  }

  void type(const QByteArray& text) { session.fromDte(text, now); }

  void apply(const Actions& actions) {
    for (const Action& a : actions) {
      folder.apply(a);
      if (const auto* s = std::get_if<SendBytes>(&a)) {
        session.fromDte(s->bytes, now);
        answered += session.takeToDte();
      }
      if (std::holds_alternative<Finished>(a)) ends.push_back(true);
      if (std::holds_alternative<Failed>(a)) ends.push_back(false);
    }
    if (engine && !engine->running()) {
      durations.push_back(now - engineStarted);
      engine.reset();
      sending = false;
    }
  }

  // Runs until `text` has shown on the screen since the call, or the limit.
  bool runUntil(const QByteArray& text, qint64 limitMs = 120'000) {
    const qsizetype from = screen.size();
    const qint64 end = now + limitMs;
    while (now <= end) {
      const QByteArray got = std::exchange(answered, {}) + session.takeToDte();
      if (engine && !got.isEmpty()) {
        apply(engine->feed(got, now));
      } else if (!got.isEmpty()) {
        screen += got;
        if (!startAt && !sending && got.contains('\x05')) startAt = now + 4500;
      }
      if (screen.indexOf(text, from) >= 0) return true;
      if (startAt && now >= *startAt) {
        startAt.reset();
        engine = std::make_unique<Responder>(folder, options, now);
        engineStarted = now;
        apply(engine->start());
      }
      if (engine && engine->nextDeadline() && *engine->nextDeadline() <= now) apply(engine->tick(now));
      // What the host answered at once is read at once.
      if (!answered.isEmpty()) continue;
      std::optional<qint64> next = session.nextDeadline();
      for (const std::optional<qint64> t : {engine ? engine->nextDeadline() : std::nullopt, startAt}) {
        if (t) next = next ? std::min(*next, *t) : *t;
      }
      now = std::max(now + 1, std::min(next.value_or(now + 1), end + 1));
      session.tick(now);
    }
    return false;
  }

  void logIn() {
    QVERIFY(runUntil("*"));
    type("C NIF\rSVC\rABC01234\rPASS\r");
    QVERIFY(runUntil(cp932("＞")));
  }

  // Uploads `data` under `path` from the service's prompt until the engine is done.
  void upload(const QString& path, const QByteArray& data) {
    options.chosenUpload = path;
    folder.uploadable[path] = data;
    type("UPL PROT:BPL\r");
    QVERIFY(runUntil(cp932("送信するファイル名 > ")));
    type(encodeCp932(path) + '\r');
    sending = true;
    startAt = now + 2000;
    const qint64 end = now + 120'000;
    while (ends.empty() && now < end) runUntil("never shown", 100);
    QCOMPARE(ends.size(), size_t{1});
  }
};

}  // namespace

class TestBPlusService : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void downloadAtTheServicePrompt();
  void uploadAtTheServicePrompt();
  void simulatedLineOffersBPlus();
  void hostSendsAtTheLinePace();
  void textAfterAnUploadReachesThePrompt();
  void promptFollowsAnUploadUntyped();
  void uploadTheHostCannotKeepFails();
};

void TestBPlusService::downloadAtTheServicePrompt() {
  ServiceCall call;
  call.logIn();
  call.type("DOW NEW PROT:BPL\r");
  QVERIFY(call.runUntil(cp932("転送を終了しました。\r\n\r\n番号またはコマンド＞")));
  QCOMPARE(call.ends, std::vector<bool>{true});
  const LibraryFile& file = newestLibraryFile();
  QCOMPARE(call.folder.downloads.at(QString::fromLatin1(file.name)), file.data);
}

// The program answers the host's question with the path the user chose; the
// host names it back in `TU`.
void TestBPlusService::uploadAtTheServicePrompt() {
  const QString path = QStringLiteral("/home/user/quorrin/up/日記.TXT");
  ServiceCall call;
  call.options.chosenUpload = path;
  call.folder.uploadable[path] = cp932("きょうは晴れ。\r\n").repeated(300);
  call.logIn();
  call.type("UPL PROT:BPL\r");
  QVERIFY(call.runUntil(cp932("送信するファイル名 > ")));
  call.type(encodeCp932(path) + '\r');
  call.sending = true;
  call.startAt = call.now + 2000;
  QVERIFY(call.runUntil(cp932("転送を終了しました。")));
  QCOMPARE(call.ends, std::vector<bool>{true});
  QCOMPARE(call.setup->record.uploads.at(encodeCp932(path)), call.folder.uploadable[path]);
}

// Every SimLine's service has the B Plus host, its knobs at hand.
void TestBPlusService::simulatedLineOffersBPlus() {
  VirtualClock clock;
  SimLine* line = nullptr;
  Comm comm{[&](int) {
              auto made = std::make_unique<SimLine>(clock);
              line = made.get();
              return made;
            },
            clock};
  QVERIFY(!comm.OpenPort());
  line->setCarrier(true);
  QString got;
  const auto waitFor = [&](const QString& text) {
    return clock.runUntil(
        [&] {
          got += comm.TakeReceived();
          return got.contains(text);
        },
        120'000);
  };
  QVERIFY(waitFor(QStringLiteral("*")));
  comm.SendText(QStringLiteral("C NIF\rSVC\rABC01234\rPASS\r"));
  QVERIFY(waitFor(QStringLiteral("＞")));
  QCOMPARE(line->bplusHost().record.sessionsOk, 0);
  comm.SendText(QStringLiteral("DOW NEW PROT:BPL\r"));
  QVERIFY(waitFor(QString(QChar(0x05))));
}

// 70,000 bytes take the host's 57600 bit/s line over twelve seconds.
void TestBPlusService::hostSendsAtTheLinePace() {
  ServiceCall call;
  call.logIn();
  call.type("DOW ALL PROT:BPL\r");
  QVERIFY(call.runUntil(cp932("転送を終了しました。")));
  QCOMPARE(call.ends, std::vector<bool>(testLibrary().size(), true));
  QVERIFY2(*std::max_element(call.durations.begin(), call.durations.end()) >= 70000 * 1000 / 5760,
           qPrintable(QString::number(call.durations.at(1))));
}

// After an upload the host answers the terminal's ENQ a while in case our
// last ACK went astray; a line typed meanwhile is a command all the same.
void TestBPlusService::textAfterAnUploadReachesThePrompt() {
  ServiceCall call;
  call.logIn();
  call.upload(QStringLiteral("NOTE.TXT"), cp932("メモ\r\n").repeated(100));
  QVERIFY(call.ends.at(0));
  call.type("MCHK\r");
  QVERIFY(call.runUntil(cp932("番号またはコマンド＞MCHK\r\n"), 2000));
  QVERIFY(call.runUntil(cp932("未読メールはありません。"), 2000));
  QCOMPARE(call.setup->record.uploads.size(), size_t{1});
}

// The end and the prompt come without a key typed, long before the host stops
// answering a terminal that might have missed its last ACK.
void TestBPlusService::promptFollowsAnUploadUntyped() {
  ServiceCall call;
  call.logIn();
  call.upload(QStringLiteral("NOTE.TXT"), cp932("メモ\r\n").repeated(100));
  QVERIFY(call.ends.at(0));
  const qint64 ended = call.now;
  call.runUntil("never shown", 3000);
  QVERIFY2(call.screen.endsWith(cp932("転送を終了しました。\r\n\r\n番号またはコマンド＞")),
           call.screen.right(80).constData());
  QVERIFY(call.session.nextDeadline().value_or(ended) - ended > 3000);
  // Only one prompt, also once the host has let the line go.
  call.runUntil("never shown", 30'000);
  QVERIFY(!call.session.nextDeadline());
  QCOMPARE(call.screen.count(cp932("番号またはコマンド＞")), 2);
  call.type("MCHK\r");
  QVERIFY(call.runUntil(cp932("未読メールはありません。"), 2000));
}

// The terminal hears of an upload that could not be kept instead of taking it for done.
void TestBPlusService::uploadTheHostCannotKeepFails() {
  ServiceCall call;
  QByteArray offered;
  call.setup->keepUpload = [&offered](const QByteArray& name, const QByteArray&) {
    offered = name;
    return false;
  };
  call.logIn();
  call.upload(QStringLiteral("/tmp/DATA.BIN"), pseudoRandomBytes(5000, 3));
  QCOMPARE(call.ends, std::vector<bool>{false});
  QCOMPARE(offered, QByteArray("/tmp/DATA.BIN"));
  call.runUntil(cp932("＞"), 5000);
  QVERIFY(call.screen.contains(cp932("転送を中止しました。")));
  QVERIFY(call.setup->record.uploads.empty());
}

QUORRIN_TEST(TestBPlusService);
#include "tst_bplus_service.moc"
