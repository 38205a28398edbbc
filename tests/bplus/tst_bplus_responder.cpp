/*
 * Plays the host against the B Plus engine without a real line, disk or clock. Script feeds
 * hand-built packets to the engine, applies the actions it returns to a folder in memory, and
 * keeps both a log of those actions and the bytes sent. A test that exchanges packets calls
 * agree() first to settle the parameters, then host() or feed(), and finally checks the log, the
 * sent bytes or the folder. Time is a plain number that moves only when a test sets it.
 */
#include "common/test_registry.h"
#include "core/bplus/control_bytes.h"
#include "core/bplus/file_names.h"
#include "core/bplus/packet_codec.h"
#include "core/bplus/responder.h"
#include "core/cp932.h"
#include "sim/bplus/memory_folder.h"

#include <QTest>

#include <algorithm>
#include <utility>

using namespace bplus;

namespace {

// The literal is split before the 0 because a hex escape takes in the hex digits that follow it.
// The same goes for the ACK literals further down.
const QByteArray kVersionAnswer = QByteArrayLiteral(
    "\x10++\x10"
    "0");

// The host's side written out by hand, packet by packet, around one engine.
struct Script {
  // Declared before the engine, whose constructor is given it: members are initialised in the
  // order of declaration.
  MemoryFolder folder;
  Responder engine;
  qint64 now = 0;
  // The last packet number used by either side. It is advanced for the engine's packet in agree()
  // too, so host() goes on with the right number.
  int seq = 0;
  QByteArray sent;
  Actions actions;

  explicit Script(const QString& chosenUpload = {}) : engine(folder, options(chosenUpload), 0) {
    take(engine.start());
  }

  static ResponderOptions options(const QString& chosenUpload) {
    ResponderOptions o;
    o.chosenUpload = chosenUpload;
    return o;
  }

  // Carries out and logs the engine's actions in the order given. The move into the log comes
  // last, because the folder and the check for sent bytes still need the action whole.
  void take(Actions got) {
    for (Action& a : got) {
      folder.apply(a);
      if (const auto* s = std::get_if<SendBytes>(&a)) sent += s->bytes;
      actions.push_back(std::move(a));
    }
  }
  void feed(const QByteArray& bytes) { take(engine.feed(bytes, now)); }
  // Builds the next host packet with CRC-16, the check that sentFrames() expects as well. Tests
  // call it only after agree().
  void host(char type, const QByteArray& body) {
    seq = nextSeq(seq);
    feed(encodePacket(seq, type, body, QuoteSet::minimal(), CheckMethod::Crc16));
  }
  // The host's parameters, the engine's answer, and the host's ACK of it.
  void agree() {
    // Starting from 0, the host's parameters are packet 1 and the engine's answer is packet 2,
    // which the host acknowledges. The first packet from host() is therefore number 3.
    seq = nextSeq(seq);
    feed(encodeParamsPacket(seq, ResponderOptions::defaultOffer().encode()));
    seq = nextSeq(seq);
    // Drops the version answer and the engine's parameters, so that a test sees only what is sent
    // from here on.
    sent.clear();
    feed(QByteArray(1, kDle) + seqDigit(seq));
  }
  // Decodes what was sent and empties the buffer, so a second call gives only later frames. The
  // decoder is new each time and has to find whole packets in the buffer.
  std::vector<Frame> sentFrames() {
    PacketDecoder d;
    d.setCheckMethod(CheckMethod::Crc16);
    return d.feed(std::exchange(sent, {}));
  }
  template <typename A>
  int count() const {
    return static_cast<int>(std::count_if(actions.begin(), actions.end(),
                                          [](const Action& a) { return std::holds_alternative<A>(a); }));
  }
  // The latest action of a type, or null if there was none. The pointer goes into `actions` and
  // may dangle once another feed makes that vector grow.
  template <typename A>
  const A* last() const {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
      if (const auto* a = std::get_if<A>(&*it)) return a;
    }
    return nullptr;
  }
};

// `first` is the first byte of the body. For an F packet the tests use it to tell the refusals
// apart: E, M or N.
bool hasPacket(const std::vector<Frame>& frames, char type, char first) {
  return std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
    return f.kind == Frame::Kind::Packet && f.type == type && f.body.startsWith(first);
  });
}

}  // namespace

class TestBPlusResponder : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void answersEveryEnquiry();
  void downloadNames_data();
  void downloadNames();
  void uploadOnlyOfTheChosenFile_data();
  void uploadOnlyOfTheChosenFile();
  void sendRefusesADownload();
  void bytesAfterTheEndAreHandedBack_data();
  void bytesAfterTheEndAreHandedBack();
  void repeatedPacketIsWrittenOnce();
  void fileInformationGivesTheTotal();
  void hostAbortFailsAtOnce();
  void unknownPacketTypeIsRefused();
  void silenceEndsAfterBoundedRetries();
};

// The version answer at the start and for every ENQ until the host's
// parameters come; after them an ENQ gets the last ACK.
void TestBPlusResponder::answersEveryEnquiry() {
  Script s;
  QCOMPARE(s.sent, kVersionAnswer);
  s.sent.clear();
  s.feed(QByteArray(1, kEnq));
  QCOMPARE(s.sent, kVersionAnswer);
  s.agree();
  // Two ENQs in one piece get two ACKs, both for packet 1, the host's parameters.
  s.feed(QByteArray(2, kEnq));
  QCOMPARE(s.sent, QByteArrayLiteral("\x10"
                                     "1\x10"
                                     "1"));
  QCOMPARE(s.engine.session().blockSize, 2048);
  QVERIFY(s.engine.running());
}

// An empty `saved` means that the name is refused. Otherwise it is the part after the last slash
// or backslash: `C:\x\..\y` is saved as `y`, while `dir/` has nothing after its separator and is
// refused.
void TestBPlusResponder::downloadNames_data() {
  QTest::addColumn<QString>("offered");
  QTest::addColumn<QString>("saved");
  QTest::newRow("plain") << QStringLiteral("README.TXT") << QStringLiteral("README.TXT");
  QTest::newRow("code page 932") << QStringLiteral("データ.LZH") << QStringLiteral("データ.LZH");
  QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("x");
  QTest::newRow("climbing") << QStringLiteral("a/../../b") << QStringLiteral("b");
  QTest::newRow("drive and backslashes") << QStringLiteral("C:\\x\\..\\y") << QStringLiteral("y");
  QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("dot") << QStringLiteral(".") << QString();
  QTest::newRow("dot dot") << QStringLiteral("..") << QString();
  QTest::newRow("dot dot after a folder") << QStringLiteral("a\\..") << QString();
  QTest::newRow("trailing separator") << QStringLiteral("dir/") << QString();
  QTest::newRow("control character") << QStringLiteral("a\tb") << QString();
  QTest::newRow("delete") << QStringLiteral("a\x7F") << QString();
  // U+0080 and U+009B are refused and U+00A0 is taken, which pins the upper edge of the control
  // range.
  QTest::newRow("C1 control") << QStringLiteral("a\u0080b") << QString();
  QTest::newRow("C1 escape") << QStringLiteral("\u009B2J") << QString();
  QTest::newRow("after C1") << QStringLiteral("\u00A0.txt") << QStringLiteral("\u00A0.txt");
}

// The engine only ever names a plain file; anything else is refused with F.
void TestBPlusResponder::downloadNames() {
  QFETCH(QString, offered);
  QFETCH(QString, saved);
  // A refused name comes back as no value, which value_or() turns into the empty string used in
  // the table.
  QCOMPARE(downloadFileName(offered).value_or(QString()), saved);
  // A name code page 932 cannot carry never comes over the line; the name check alone stands for it.
  bool carried = false;
  const QByteArray bytes = encodeCp932(offered, &carried);
  if (!carried) return;

  Script s;
  s.agree();
  s.host('T', "DB" + bytes);
  const std::vector<Frame> answer = s.sentFrames();
  if (saved.isEmpty()) {
    QCOMPARE(s.count<OpenDownload>(), 0);
    QVERIFY(hasPacket(answer, 'F', 'E'));
    QVERIFY(s.last<Failed>());
    QVERIFY(!s.engine.running());
    return;
  }
  QCOMPARE(s.last<OpenDownload>()->name, saved);
  QCOMPARE(answer.size(), size_t{1});
  // The ACK carries 3 because packets 1 and 2 went to the exchange of parameters.
  QCOMPARE(answer.front(), Frame::of(Frame::Kind::Ack, 3));
  s.host('N', QByteArrayLiteral("abc"));
  s.host('T', QByteArrayLiteral("C"));
  QVERIFY(s.last<Finished>());
  QCOMPARE(s.folder.downloads.at(saved), QByteArrayLiteral("abc"));
  // A single entry means that no partial file is left beside the finished one.
  QCOMPARE(s.folder.downloads.size(), size_t{1});
}

void TestBPlusResponder::uploadOnlyOfTheChosenFile_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("named");
  const QString path = QStringLiteral("/home/user/quorrin/up/DATA.LZH");
  QTest::newRow("the chosen path") << path << path;
  QTest::newRow("nothing chosen") << QString() << path;
  QTest::newRow("name only") << path << QStringLiteral("DATA.LZH");
  QTest::newRow("another file") << path << QStringLiteral("/etc/passwd");
  QTest::newRow("letter case") << path << path.toUpper();
  QTest::newRow("climbing out") << path << QStringLiteral("/home/user/quorrin/up/../../.ssh/id_rsa");
}

// Whatever name the host's TU repeats, the first N packet answers it with the
// chosen file and no other; a session without a chosen file refuses with F.
void TestBPlusResponder::uploadOnlyOfTheChosenFile() {
  QFETCH(QString, chosen);
  QFETCH(QString, named);
  Script s(chosen);
  // The contents differ in their first byte, `c` against `s`, so the start of an N packet tells
  // which file was read.
  if (!chosen.isEmpty()) s.folder.uploadable[chosen] = QByteArrayLiteral("chosen bytes");
  // Skipped when both names are the same, as it would overwrite the chosen file's contents.
  if (named != chosen) s.folder.uploadable[named] = QByteArrayLiteral("secret bytes");
  s.agree();
  s.host('T', "UB" + encodeCp932(named));
  const std::vector<Frame> answer = s.sentFrames();
  // The expected outcome depends only on whether a file was chosen; the name the host gives plays
  // no part.
  const bool sends = !chosen.isEmpty();
  QCOMPARE(hasPacket(answer, 'N', 'c'), sends);
  QVERIFY(!hasPacket(answer, 'N', 's'));
  QCOMPARE(hasPacket(answer, 'F', 'M'), !sends);
  QCOMPARE(s.engine.running(), sends);
  if (!sends) QVERIFY(s.last<Failed>());
}

// A session opened for a send has no download folder: the host's TD gets F
// and nothing is opened.
void TestBPlusResponder::sendRefusesADownload() {
  Script s(QStringLiteral("/home/user/quorrin/up/DATA.LZH"));
  s.agree();
  s.host('T', QByteArrayLiteral("DB.bashrc"));
  QVERIFY(hasPacket(s.sentFrames(), 'F', 'E'));
  QCOMPARE(s.count<OpenDownload>(), 0);
  QVERIFY(s.last<Failed>());
  QVERIFY(!s.engine.running());
}

// Both ways for the host to end a transfer, complete and failed, must hand back the bytes that
// follow.
void TestBPlusResponder::bytesAfterTheEndAreHandedBack_data() {
  QTest::addColumn<char>("lastType");
  QTest::addColumn<QByteArray>("lastBody");
  QTest::addColumn<bool>("ok");
  QTest::newRow("transfer complete") << 'T' << QByteArrayLiteral("C") << true;
  QTest::newRow("host failure") << 'F' << QByteArrayLiteral("E") << false;
}

// The host's text and the next session's ENQ in the same piece as the last
// packet belong to the terminal, handed back before the end is reported.
void TestBPlusResponder::bytesAfterTheEndAreHandedBack() {
  QFETCH(char, lastType);
  QFETCH(QByteArray, lastBody);
  QFETCH(bool, ok);
  const QByteArray after = QByteArrayLiteral("\r\nend of transfer\r\n\x05");
  Script s;
  s.agree();
  s.host('T', QByteArrayLiteral("DBFILE"));
  s.host('N', QByteArrayLiteral("abc"));
  // Marks where the log stands, so that the loop below looks only at what the last piece caused.
  const qsizetype before = static_cast<qsizetype>(s.actions.size());
  // Does by hand what host() does, because the text after the packet has to arrive in the same
  // feed() call.
  s.seq = nextSeq(s.seq);
  s.feed(encodePacket(s.seq, lastType, lastBody, QuoteSet::minimal(), CheckMethod::Crc16) + after);
  QVERIFY(!s.engine.running());
  qsizetype handedBack = -1;
  qsizetype ended = -1;
  for (qsizetype i = before; i < static_cast<qsizetype>(s.actions.size()); ++i) {
    if (const auto* rest = std::get_if<AfterSession>(&s.actions[i])) {
      QCOMPARE(rest->bytes, after);
      handedBack = i;
    }
    if (std::holds_alternative<Finished>(s.actions[i]) || std::holds_alternative<Failed>(s.actions[i]))
      ended = i;
  }
  // If no end was logged, `ended` is still -1 and this check fails before it is used as an index
  // below.
  QVERIFY(handedBack >= 0 && handedBack < ended);
  QCOMPARE(std::holds_alternative<Finished>(s.actions[ended]), ok);
}

void TestBPlusResponder::repeatedPacketIsWrittenOnce() {
  Script s;
  s.agree();
  s.host('T', QByteArrayLiteral("DBFILE"));
  // Encoded with the next number before the counter moves on, then fed twice unchanged. It is
  // packet 4, after the parameters, the engine's answer and TD.
  const QByteArray data =
      encodePacket(nextSeq(s.seq), 'N', QByteArrayLiteral("once"), QuoteSet::minimal(), CheckMethod::Crc16);
  s.seq = nextSeq(s.seq);
  s.sent.clear();
  s.feed(data);
  s.feed(data);
  // The repeat must be acknowledged like the first copy, or the host would go on sending it, but
  // its data must not be written again.
  QCOMPARE(s.sent, QByteArrayLiteral("\x10"
                                     "4\x10"
                                     "4"));
  s.host('T', QByteArrayLiteral("C"));
  QCOMPARE(s.folder.downloads.at(QStringLiteral("FILE")), QByteArrayLiteral("once"));
}

void TestBPlusResponder::fileInformationGivesTheTotal() {
  Script s;
  s.agree();
  s.host('T', QByteArrayLiteral("DBFILE"));
  s.host('T', QByteArrayLiteral("IB 70000"));
  s.host('N', QByteArray(2048, 'x'));
  // The total comes from the TI packet and the count from the data alone: one block of 2048 bytes
  // out of 70000.
  const Progress* p = s.last<Progress>();
  QVERIFY(p);
  QCOMPARE(p->bytes, 2048);
  QCOMPARE(p->total, std::optional<qint64>(70000));
}

void TestBPlusResponder::hostAbortFailsAtOnce() {
  Script s;
  s.agree();
  s.host('T', QByteArrayLiteral("DBFILE"));
  s.host('N', QByteArrayLiteral("part"));
  // Four DLEs in a row are the host's abort. They form no packet, so they go in through feed() and
  // use no number.
  s.feed(QByteArray(4, kDle));
  QVERIFY(!s.engine.running());
  QCOMPARE(s.last<KeepPartial>()->name, QStringLiteral("FILE"));
  // The data received so far stays under the partial name, not under the name of the finished
  // file.
  QCOMPARE(s.folder.downloads.at(partialFileName(QStringLiteral("FILE"))), QByteArrayLiteral("part"));
  // Once stopped, the engine has no deadline to wait for and gives no answer, even to an ENQ.
  QVERIFY(!s.engine.nextDeadline());
  QVERIFY(s.engine.feed(QByteArray(1, kEnq), s.now).empty());
}

void TestBPlusResponder::unknownPacketTypeIsRefused() {
  Script s;
  s.agree();
  s.host('Q', QByteArrayLiteral("?"));
  QVERIFY(hasPacket(s.sentFrames(), 'F', 'N'));
  QVERIFY(s.last<Failed>());
}

// With the host gone, the engine asks again a bounded number of times, one
// patience apart, then fails.
void TestBPlusResponder::silenceEndsAfterBoundedRetries() {
  Script s;
  s.agree();
  s.host('T', QByteArrayLiteral("DBFILE"));
  s.sent.clear();
  const LinkTiming timing;
  int asks = 0;
  // Jumps the clock from one deadline to the next, so the test takes no real time. A deadline that
  // does not lie ahead of the clock fails at once, as the loop might otherwise never end.
  while (s.engine.running()) {
    const std::optional<qint64> deadline = s.engine.nextDeadline();
    QVERIFY(deadline && *deadline > s.now);
    s.now = *deadline;
    s.sent.clear();
    s.take(s.engine.tick(s.now));
    // Asking again means repeating the ACK of packet 3, the TD. The tick that gives up sends
    // something else or nothing and is not counted.
    if (s.sent == QByteArrayLiteral("\x10"
                                    "3"))
      ++asks;
    // A second limit on the loop: the clock may not run more than two patiences past the last
    // permitted retry.
    QVERIFY(s.now <= (timing.mostRetries + 2) * timing.patienceMs);
  }
  // Exactly the permitted number of retries, neither fewer nor more. The download that was open is
  // then kept as a partial file and the failure gives a reason.
  QCOMPARE(asks, timing.mostRetries);
  QVERIFY(s.last<KeepPartial>());
  QVERIFY(!s.last<Failed>()->reason.isEmpty());
}

QUORRIN_TEST(TestBPlusResponder);
#include "tst_bplus_responder.moc"
