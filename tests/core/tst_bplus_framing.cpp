#include "common/test_registry.h"
#include "core/bplus/check_value.h"
#include "core/bplus/packet_codec.h"
#include "core/bplus/quote_set.h"
#include "core/bplus/transport_params.h"

#include <QTest>

using namespace bplus;

Q_DECLARE_METATYPE(bplus::TransportParams)

namespace {

const QByteArray kVectorBody = QByteArrayLiteral("DAS.C");

QuoteSet hostQuotes() { return QuoteSet::fromMasks(QByteArrayLiteral("\x14\x00\xD4\x00\x00\x00\x00\x00")); }

QByteArray everyByte() {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  return all;
}

QString describe(const std::vector<Frame>& frames) {
  QStringList out;
  for (const Frame& f : frames) {
    out << QStringLiteral("%1/%2/%3/%4")
               .arg(static_cast<int>(f.kind))
               .arg(f.seq)
               .arg(QLatin1Char(f.type ? f.type : '-'))
               .arg(QString::fromLatin1(f.body.toHex()));
  }
  return out.join(QLatin1Char(' '));
}

std::vector<Frame> decodeInPieces(const QByteArray& bytes, qsizetype cut, CheckMethod method) {
  PacketDecoder d;
  d.setCheckMethod(method);
  std::vector<Frame> out = d.feed(bytes.left(cut));
  for (const Frame& f : d.feed(bytes.mid(cut))) out.push_back(f);
  return out;
}

Frame packet(int seq, char type, const QByteArray& body) {
  return Frame{Frame::Kind::Packet, seq, type, body};
}

TransportParams offer(int ws, int wr, int bs, int cm, int dr, int fi,
                      const QuoteSet& quotes = QuoteSet::minimal()) {
  TransportParams p;
  p.ws = ws;
  p.wr = wr;
  p.bs = bs;
  p.cm = cm;
  p.dr = dr;
  p.fi = fi;
  p.quotes = quotes;
  return p;
}

}  // namespace

class TestBPlusFraming : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void checkValuesOfTheTestVector();
  void quoting_data();
  void quoting();
  void quoteMasks();
  void everyByteSurvivesEncodeAndDecode_data();
  void everyByteSurvivesEncodeAndDecode();
  void decoderSplitAnywhere();
  void decoder_data();
  void decoder();
  void parametersRoundTrip();
  void negotiation_data();
  void negotiation();
  void quoteSetsUnite();
};

void TestBPlusFraming::checkValuesOfTheTestVector() {
  const QByteArray checked = QByteArrayLiteral("7TDAS.C\x03");
  CheckValue sum(CheckMethod::Checksum);
  sum.add(checked);
  QCOMPARE(sum.bytes(), QByteArray(1, '\x2A'));
  QCOMPARE(crc16(checked), quint16{0x57FF});

  const QByteArray head = QByteArrayLiteral(
      "\x10"
      "B7TDAS.C\x03");
  QCOMPARE(encodePacket(7, 'T', kVectorBody, QuoteSet::minimal(), CheckMethod::Checksum), head + '\x2A');
  QCOMPARE(encodePacket(7, 'T', kVectorBody, QuoteSet::minimal(), CheckMethod::Crc16), head + "\x57\xFF");
}

void TestBPlusFraming::quoting_data() {
  QTest::addColumn<int>("byte");
  QTest::addColumn<bool>("allControls");
  QTest::addColumn<QByteArray>("wire");
  QTest::newRow("ETX always") << 0x03 << false << QByteArray("\x10\x43");
  QTest::newRow("DLE always") << 0x10 << false << QByteArray("\x10\x50");
  QTest::newRow("XOFF always") << 0x13 << false << QByteArray("\x10\x53");
  QTest::newRow("NAK always") << 0x15 << false << QByteArray("\x10\x55");
  QTest::newRow("NUL left alone") << 0x00 << false << QByteArray(1, '\0');
  QTest::newRow("0x90 left alone") << 0x90 << false << QByteArray("\x90");
  QTest::newRow("NUL in the full set") << 0x00 << true << QByteArray("\x10\x40");
  QTest::newRow("0x1F in the full set") << 0x1F << true << QByteArray("\x10\x5F");
  QTest::newRow("0x80 in the full set") << 0x80 << true << QByteArray("\x10\x60");
  QTest::newRow("0x9F in the full set") << 0x9F << true << QByteArray("\x10\x7F");
  QTest::newRow("0xA0 never") << 0xA0 << true << QByteArray("\xA0");
  QTest::newRow("'B' never") << 0x42 << true << QByteArray("B");
}

// Both ways: the quoted form on the line, and the byte it stands for.
void TestBPlusFraming::quoting() {
  QFETCH(int, byte);
  QFETCH(bool, allControls);
  QFETCH(QByteArray, wire);
  QByteArray out;
  (allControls ? QuoteSet::allControls() : QuoteSet::minimal()).append(out, static_cast<quint8>(byte));
  QCOMPARE(out, wire);
  if (wire.size() == 2) QCOMPARE(unquote(static_cast<quint8>(wire.at(1))), byte);
}

void TestBPlusFraming::quoteMasks() {
  QVERIFY(hostQuotes() == QuoteSet::minimal());
  QCOMPARE(QuoteSet::minimal().masks(), QByteArrayLiteral("\x14\x00\xD4\x00\x00\x00\x00\x00"));
  QCOMPARE(QuoteSet::allControls().masks(), QByteArray(8, '\xFF'));
  const QByteArray odd = QByteArrayLiteral("\x80\x01\x00\x00\x00\x00\x00\x01");
  const QuoteSet set = QuoteSet::fromMasks(odd);
  QVERIFY(set.contains(0x00) && set.contains(0x0F) && set.contains(0x9F));
  QVERIFY(!set.contains(0x01) && !set.contains(0x80));
  QCOMPARE(set.masks(), odd);
}

void TestBPlusFraming::everyByteSurvivesEncodeAndDecode_data() {
  QTest::addColumn<int>("set");
  QTest::addColumn<bool>("crc");
  for (const bool crc : {false, true}) {
    const char* check = crc ? "CRC-16" : "checksum";
    QTest::addRow("minimal, %s", check) << 0 << crc;
    QTest::addRow("every control, %s", check) << 1 << crc;
    QTest::addRow("host masks, %s", check) << 2 << crc;
  }
}

// Checks are quoted like data; a decoder also takes quoted bytes outside the
// agreed set, so a sender quoting more than agreed is still understood.
void TestBPlusFraming::everyByteSurvivesEncodeAndDecode() {
  QFETCH(int, set);
  QFETCH(bool, crc);
  const QuoteSet quotes = set == 0 ? QuoteSet::minimal() : set == 1 ? QuoteSet::allControls() : hostQuotes();
  const CheckMethod method = crc ? CheckMethod::Crc16 : CheckMethod::Checksum;
  for (int seq = 0; seq < 10; ++seq) {
    const QByteArray body = everyByte().repeated(1 + seq % 8);
    const QByteArray wire = encodePacket(seq, 'N', body, quotes, method);
    QCOMPARE(wire.count('\x03'), 1);
    PacketDecoder d;
    d.setCheckMethod(method);
    QCOMPARE(describe(d.feed(wire)), describe({packet(seq, 'N', body)}));
  }
}

void TestBPlusFraming::decoderSplitAnywhere() {
  const QByteArray body = everyByte();
  const QByteArray wire = QByteArrayLiteral("noise\x10") + "1" +
                          encodePacket(3, 'N', body, QuoteSet::allControls(), CheckMethod::Crc16) +
                          QByteArrayLiteral(
                              "\x10"
                              "4\x15");
  const QString expected = describe({Frame::of(Frame::Kind::Ack, 1), packet(3, 'N', body),
                                     Frame::of(Frame::Kind::Ack, 4), Frame::of(Frame::Kind::Nak)});
  for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
    QCOMPARE(describe(decodeInPieces(wire, cut, CheckMethod::Crc16)), expected);
  }
}

void TestBPlusFraming::decoder_data() {
  QTest::addColumn<QByteArray>("wire");
  QTest::addColumn<QString>("frames");
  const QByteArray good =
      encodePacket(5, 'N', QByteArrayLiteral("data\x03\x10"), QuoteSet::minimal(), CheckMethod::Crc16);
  QByteArray flipped = good;
  flipped[6] = 'X';
  QByteArray badCheck = good;
  badCheck[badCheck.size() - 1] = static_cast<char>(badCheck.back() ^ 1);
  const QString goodFrame = describe({packet(5, 'N', QByteArrayLiteral("data\x03\x10"))});
  const QString badFrame = describe({Frame::of(Frame::Kind::BadPacket)});

  QTest::newRow("good") << good << goodFrame;
  QTest::newRow("damaged body") << flipped << badFrame;
  QTest::newRow("damaged check") << badCheck << badFrame;
  QTest::newRow("non-digit sequence then a good packet")
      << QByteArrayLiteral(
             "\x10"
             "BxN") +
             good
      << describe({Frame::of(Frame::Kind::BadPacket)}) + QLatin1Char(' ') + goodFrame;
  QTest::newRow("ENQ cuts a packet short")
      << good.left(8) + '\x05' + good
      << describe({Frame::of(Frame::Kind::Enq)}) + QLatin1Char(' ') + goodFrame;
  QTest::newRow("bad quote") << QByteArrayLiteral(
                                    "\x10"
                                    "B1N\x10\x21\x03\x00")
                             << badFrame;
  QTest::newRow("over-long body") << QByteArrayLiteral(
                                         "\x10"
                                         "B1N") +
                                         QByteArray(PacketDecoder::kLargestBody + 1, 'a')
                                  << badFrame;
  // Every byte of this body comes quoted, two on the line for one.
  QTest::newRow("over-long body of quoted bytes")
      << encodePacket(1, 'N', QByteArray(PacketDecoder::kLargestBody + 1, '\x03'), QuoteSet::minimal(),
                      CheckMethod::Crc16)
      << badFrame;
  QTest::newRow("version answer") << QByteArrayLiteral(
                                         "\x10++\x10"
                                         "0")
                                  << describe({Frame::of(Frame::Kind::Plus), Frame::of(Frame::Kind::Ack, 0)});
  QTest::newRow("wait") << QByteArrayLiteral("\x10;") << describe({Frame::of(Frame::Kind::Wait)});
  QTest::newRow("four DLEs abort") << QByteArrayLiteral("\x10\x10\x10\x10")
                                   << describe({Frame::of(Frame::Kind::Abort)});
  QTest::newRow("abort inside a packet")
      << good.left(9) + QByteArrayLiteral("\x10\x10\x10\x10")
      << describe({Frame::of(Frame::Kind::BadPacket), Frame::of(Frame::Kind::Abort)});
  QTest::newRow("quoted byte outside the set")
      << encodePacket(2, 'N', QByteArrayLiteral("\x01\x81"), QuoteSet::allControls(), CheckMethod::Crc16)
      << describe({packet(2, 'N', QByteArrayLiteral("\x01\x81"))});
}

void TestBPlusFraming::decoder() {
  QFETCH(QByteArray, wire);
  QFETCH(QString, frames);
  PacketDecoder d;
  d.setCheckMethod(CheckMethod::Crc16);
  QCOMPARE(describe(d.feed(wire)), frames);
}

// A `+` packet always goes with the standard checksum, and is read so even
// after CRC-16 was agreed.
void TestBPlusFraming::parametersRoundTrip() {
  const TransportParams p = offer(4, 3, 16, 1, 1, 1, hostQuotes());
  const QByteArray body = p.encode();
  QCOMPARE(body.size(), 17);
  const TransportParams back = TransportParams::parse(body);
  QCOMPARE(back.encode(), body);

  const QByteArray wire = encodeParamsPacket(1, body);
  QVERIFY(!wire.contains('\x04') && !wire.contains('\x01'));
  PacketDecoder d;
  d.setCheckMethod(CheckMethod::Crc16);
  QCOMPARE(describe(d.feed(wire)), describe({packet(1, '+', body)}));

  const TransportParams shortOne = TransportParams::parse(QByteArrayLiteral("\x01\x01"));
  QCOMPARE(shortOne.bs, 0);
  QCOMPARE(shortOne.fi, 0);
  QVERIFY(shortOne.quotes == QuoteSet::minimal());
}

void TestBPlusFraming::negotiation_data() {
  QTest::addColumn<TransportParams>("own");
  QTest::addColumn<TransportParams>("other");
  QTest::addColumn<int>("sendWindow");
  QTest::addColumn<int>("receiveWindow");
  QTest::addColumn<int>("blockSize");
  QTest::addColumn<bool>("crc");
  QTest::addColumn<bool>("resume");
  QTest::addColumn<bool>("fileInfo");
  QTest::newRow("both offer the most")
      << offer(4, 4, 16, 1, 1, 1) << offer(4, 4, 16, 1, 1, 1) << 4 << 4 << 2048 << true << true << true;
  QTest::newRow("windows cross") << offer(3, 1, 16, 1, 1, 1) << offer(2, 4, 16, 1, 1, 1) << 3 << 1 << 2048
                                 << true << true << true;
  QTest::newRow("bare B Plus host") << offer(4, 4, 16, 1, 1, 1) << TransportParams::parse({}) << 0 << 0 << 512
                                    << false << false << false;
  QTest::newRow("BS 0 means 512") << offer(1, 1, 0, 1, 0, 1) << offer(1, 1, 8, 1, 1, 0) << 1 << 1 << 512
                                  << true << false << false;
  QTest::newRow("1024 agreed") << offer(1, 1, 16, 0, 1, 1) << offer(1, 1, 8, 1, 1, 1) << 1 << 1 << 1024
                               << false << true << true;
  QTest::newRow("window beyond the sequence digits")
      << offer(9, 9, 64, 1, 1, 1) << offer(9, 9, 64, 1, 1, 1) << 4 << 4 << 2048 << true << true << true;
}

void TestBPlusFraming::negotiation() {
  QFETCH(TransportParams, own);
  QFETCH(TransportParams, other);
  QFETCH(int, sendWindow);
  QFETCH(int, receiveWindow);
  QFETCH(int, blockSize);
  QFETCH(bool, crc);
  QFETCH(bool, resume);
  QFETCH(bool, fileInfo);
  const Session s = negotiate(own, other);
  QCOMPARE(s.sendWindow, sendWindow);
  QCOMPARE(s.receiveWindow, receiveWindow);
  QCOMPARE(s.blockSize, blockSize);
  QCOMPARE(s.check == CheckMethod::Crc16, crc);
  QCOMPARE(s.downloadResume, resume);
  QCOMPARE(s.fileInfo, fileInfo);
  QVERIFY(negotiate(other, own).sendWindow == receiveWindow);
}

// The quote set is the union of both sides' masks.
void TestBPlusFraming::quoteSetsUnite() {
  QuoteSet nul = QuoteSet::minimal();
  nul.add(0x00);
  QuoteSet high = QuoteSet::minimal();
  high.add(0x8D);
  const Session s = negotiate(offer(0, 0, 4, 0, 0, 0, nul), offer(0, 0, 4, 0, 0, 0, high));
  QVERIFY(s.quotes.contains(0x00) && s.quotes.contains(0x8D) && s.quotes.contains(0x10));
  QVERIFY(!s.quotes.contains(0x01));
}

QUORRIN_TEST(TestBPlusFraming);
#include "tst_bplus_framing.moc"
