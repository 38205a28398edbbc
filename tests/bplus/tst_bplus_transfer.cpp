/*
 * Runs whole B Plus transfers between the program's side and a simulated host over a virtual line,
 * then compares the bytes that arrived with the bytes offered. A test first sets up a VirtualCall
 * (line damage, host knobs, files in the folder, a stop or cut at a given time), since the run
 * call carries the session through to its end. Afterwards it reads the results from the call: one
 * entry in `ends` for each file tried, the folder's downloads, the host's record and the
 * negotiated session values. Partial files lie in the same downloads map as finished ones, under
 * the name partialFileName() gives, so the map's size also tells whether one was left behind.
 */
#include "common/test_registry.h"
#include "core/bplus/file_names.h"
#include "sim/bplus/test_library.h"
#include "sim/bplus/virtual_call.h"

#include <QTest>

using namespace bplus;

namespace {

constexpr int kLineRate = 57600;
constexpr qint64 kRoundTripMs = 100;
const QString kChosen = QStringLiteral("/home/user/quorrin/up/DATA.LZH");

// Has to return the same bytes at each call: the tests call it once to fill the folder and again
// for the content they expect at the host.
QByteArray uploadData() { return pseudoRandomBytes(50000, 7); }

// What goes wrong during a call. The directions are named by where the bytes go, so the same fault
// hits the file data in a download and the replies in an upload, or the reverse.
enum class Fault { None, CorruptToTerminal, CorruptToHost, CorruptBoth, DropAcks, DuplicatePieces, SlowHost };

// Must run before the call starts. `upload` tells which direction carries the file: that one gets
// the low error rate and the other, which carries far fewer bytes to be hit, the high one. For
// CorruptToTerminal this means 3e-4 in a download and 2e-2 in an upload.
void inject(VirtualCall& call, Fault fault, bool upload) {
  switch (fault) {
    case Fault::None:
      return;
    case Fault::CorruptToTerminal:
      return call.toTerminal.setErrorRate(upload ? 2e-2 : 3e-4, 11);
    case Fault::CorruptToHost:
      return call.toHost.setErrorRate(upload ? 3e-4 : 2e-2, 12);
    case Fault::CorruptBoth:
      call.toTerminal.setErrorRate(upload ? 1e-2 : 3e-4, 13);
      return call.toHost.setErrorRate(upload ? 3e-4 : 1e-2, 14);
    case Fault::DropAcks:
      call.host->knobs.dropAckEvery = 3;
      return;
    // Both filters are copies of one lambda and share one counter, so every fourth protocol piece
    // is doubled, counted over the two directions together. The shared pointer keeps the counter
    // alive after this function has returned.
    case Fault::DuplicatePieces: {
      // Only the protocol's own pieces: a typed line said twice is another line.
      auto count = std::make_shared<int>(0);
      // The && stops before the increment for a piece that does not begin with 0x10, so typed text
      // neither gets doubled nor moves the count.
      const auto twice = [count](const QByteArray& b) {
        return b.startsWith('\x10') && ++*count % 4 == 0 ? b + b : b;
      };
      call.toTerminal.setFilter(twice);
      return call.toHost.setFilter(twice);
    }
    case Fault::SlowHost:
      call.host->knobs.delayMs = 40;
      return;
  }
}

}  // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first, to supply the
// rows for its namesake. As the class with Q_OBJECT stands in a .cpp file, the .moc include at the
// end is needed.
class TestBPlusTransfer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void downloadsEveryFile_data();
  void downloadsEveryFile();
  void uploadsTheChosenFile_data();
  void uploadsTheChosenFile();
  void uploadAnswersWhateverNameTheHostRepeats_data();
  void uploadAnswersWhateverNameTheHostRepeats();
  void userAbortKeepsThePartialFile();
  void lostLineFailsAndKeepsThePartialFile_data();
  void lostLineFailsAndKeepsThePartialFile();
  void resumesAPartialDownload();
  void resumeThatCannotSucceedStartsAfresh_data();
  void resumeThatCannotSucceedStartsAfresh();
  void wrongSizeFailsAndTheNextDownloadIsWhole_data();
  void wrongSizeFailsAndTheNextDownloadIsWhole();
};

// `resends`: the fault must have made the sender repeat packets.
void TestBPlusTransfer::downloadsEveryFile_data() {
  QTest::addColumn<Fault>("fault");
  QTest::addColumn<bool>("resends");
  QTest::newRow("clean line") << Fault::None << false;
  QTest::newRow("damaged to terminal") << Fault::CorruptToTerminal << true;
  QTest::newRow("damaged to host") << Fault::CorruptToHost << true;
  QTest::newRow("damaged both ways") << Fault::CorruptBoth << true;
  // False here and in the next two rows only means that the byte count is not checked; it does not
  // claim that nothing was sent twice.
  QTest::newRow("acks lost") << Fault::DropAcks << false;
  QTest::newRow("pieces repeated") << Fault::DuplicatePieces << false;
  QTest::newRow("slow host") << Fault::SlowHost << false;
}

void TestBPlusTransfer::downloadsEveryFile() {
  QFETCH(Fault, fault);
  QFETCH(bool, resends);
  // An undamaged run of the same command gives the byte count to measure against, so no figure has
  // to be kept up to date when the library changes.
  VirtualCall clean(kLineRate, kRoundTripMs);
  clean.run("DOW ALL PROT:BPL");
  VirtualCall call(kLineRate, kRoundTripMs);
  inject(call, fault, false);
  call.run("DOW ALL PROT:BPL");
  // In a download the host is the sender, so repeated packets show up as extra bytes towards the
  // terminal. Without this check a fault that never struck would pass unnoticed.
  if (resends) QVERIFY(call.toTerminal.bytesCarried() > clean.toTerminal.bytesCarried());

  QCOMPARE(call.ends.size(), testLibrary().size());
  for (const VirtualCall::End& end : call.ends) QVERIFY2(end.ok, qPrintable(end.reason));
  // Together with the lookups below, the equal count proves that no partial file stayed behind
  // under its own name.
  QCOMPARE(call.folder.downloads.size(), testLibrary().size());
  for (const LibraryFile& file : testLibrary()) {
    const QString name = QString::fromLatin1(file.name);
    // Checked before at(), which would throw for a missing name instead of naming the file in the
    // failure.
    QVERIFY2(call.folder.downloads.count(name), qPrintable(name));
    QCOMPARE(call.folder.downloads.at(name), file.data);
  }
  // Each file of the library is a session of its own. The negotiated values that follow must come
  // out the same under every fault, so line damage may not push the two sides down to smaller
  // blocks or a weaker check.
  QCOMPARE(call.host->record.sessionsOk, 3);
  QCOMPARE(call.session.blockSize, 2048);
  QCOMPARE(call.session.check, CheckMethod::Crc16);
  QCOMPARE(call.session.receiveWindow, 4);
}

// The same rows serve both directions because inject() is told which way the file goes and swaps
// the error rates.
void TestBPlusTransfer::uploadsTheChosenFile_data() { downloadsEveryFile_data(); }

void TestBPlusTransfer::uploadsTheChosenFile() {
  QFETCH(Fault, fault);
  QFETCH(bool, resends);
  // Builds and runs one complete upload. The engine needs both settings: chosenUpload says which
  // path to send, and the folder's uploadable entry under that path holds the bytes.
  const auto prepared = [](Fault f) {
    auto call = std::make_unique<VirtualCall>(kLineRate, kRoundTripMs);
    inject(*call, f, true);
    call->options.chosenUpload = kChosen;
    call->folder.uploadable[kChosen] = uploadData();
    call->run("UPL PROT:BPL");
    return call;
  };
  const auto clean = prepared(Fault::None);
  const auto made = prepared(fault);
  VirtualCall& call = *made;
  // The terminal is the sender now, so the repeats are counted towards the host, the opposite of
  // the download test.
  if (resends) QVERIFY(call.toHost.bytesCarried() > clean->toHost.bytesCarried());

  QCOMPARE(call.ends.size(), size_t{1});
  QVERIFY2(call.ends.front().ok, qPrintable(call.ends.front().reason));
  QCOMPARE(call.host->record.uploads.size(), size_t{1});
  // The path is plain ASCII, so its UTF-8 bytes equal the cp932 bytes a host would see.
  QCOMPARE(call.host->record.uploads.begin()->first, kChosen.toUtf8());
  QCOMPARE(call.host->record.uploads.begin()->second, uploadData());
  QCOMPARE(call.session.sendWindow, 4);
}

// Names the host may put in its request instead of the chosen path. None of them is a key in the
// folder, so an engine that looked the file up by the host's spelling would find nothing.
void TestBPlusTransfer::uploadAnswersWhateverNameTheHostRepeats_data() {
  QTest::addColumn<QByteArray>("named");
  QTest::newRow("upper-cased") << kChosen.toUpper().toUtf8();
  QTest::newRow("name only") << QByteArrayLiteral("DATA.LZH");
  QTest::newRow("shortened") << QByteArrayLiteral("/HOME/USER/QUORRIN/UP/DATA~1.LZH");
}

void TestBPlusTransfer::uploadAnswersWhateverNameTheHostRepeats() {
  QFETCH(QByteArray, named);
  VirtualCall call(kLineRate, kRoundTripMs);
  call.host->knobs.uploadNameInRequest = named;
  call.options.chosenUpload = kChosen;
  call.folder.uploadable[kChosen] = uploadData();
  call.run("UPL PROT:BPL");

  QCOMPARE(call.ends.size(), size_t{1});
  QVERIFY2(call.ends.front().ok, qPrintable(call.ends.front().reason));
  // The host still files the upload under the path the user chose, not under the name it repeated.
  QCOMPARE(call.host->record.uploads.at(kChosen.toUtf8()), uploadData());
}

// The big file arrives second; the user hangs up while it is under way.
void TestBPlusTransfer::userAbortKeepsThePartialFile() {
  VirtualCall call(kLineRate, kRoundTripMs);
  call.stopAt(15000, Responder::Stop::UserAbort);
  call.run("DOW ALL PROT:BPL");

  // The first file is through and the second is broken off; the third must not be started after
  // the abort, or there would be another end.
  QCOMPARE(call.ends.size(), size_t{2});
  QVERIFY(call.ends.front().ok);
  QVERIFY(!call.ends.back().ok);
  QCOMPARE(call.host->record.sessionsFailed, 1);
  const QByteArray& whole = testLibrary().at(1).data;
  // Operator [] adds an empty entry if there is no partial file, so a missing one fails at the
  // size check below.
  const QByteArray partial = call.folder.downloads[partialFileName(QStringLiteral("TOOLS.LZH"))];
  QVERIFY(partial.size() > 0 && partial.size() < whole.size());
  // A partial file has to be an exact beginning of the whole, or a later resume would join the
  // wrong bytes.
  QVERIFY(whole.startsWith(partial));
  // The final name appears only for a complete file.
  QVERIFY(!call.folder.downloads.count(QStringLiteral("TOOLS.LZH")));
}

void TestBPlusTransfer::lostLineFailsAndKeepsThePartialFile_data() {
  QTest::addColumn<bool>("programNotices");
  QTest::newRow("carrier lost reported") << true;
  QTest::newRow("line silent, engine times out") << false;
}

void TestBPlusTransfer::lostLineFailsAndKeepsThePartialFile() {
  QFETCH(bool, programNotices);
  VirtualCall call(kLineRate, kRoundTripMs);
  // The line goes dead at 15,000 ms. In the first row the program tells the engine 500 ms later;
  // in the second nobody does and the engine has to give up by its own timeout.
  call.cutAt(15000);
  if (programNotices) call.stopAt(15500, Responder::Stop::CarrierLost);
  call.run("DOW ALL PROT:BPL");

  QCOMPARE(call.ends.size(), size_t{2});
  QVERIFY(!call.ends.back().ok);
  QVERIFY(!call.ends.back().reason.isEmpty());
  // A reported loss must end the transfer at that very moment. The time of the engine's own
  // timeout is left open.
  if (programNotices) QCOMPARE(call.ends.back().at, 15500);
  const QByteArray partial = call.folder.downloads[partialFileName(QStringLiteral("TOOLS.LZH"))];
  QVERIFY(partial.size() > 0);
  QVERIFY(testLibrary().at(1).data.startsWith(partial));
}

void TestBPlusTransfer::resumesAPartialDownload() {
  const LibraryFile& tools = testLibrary().at(1);
  VirtualCall call(kLineRate, kRoundTripMs);
  call.folder.downloads[partialFileName(QStringLiteral("TOOLS.LZH"))] = tools.data.left(50000);
  call.run("DOW ALL PROT:BPL");

  QCOMPARE(call.ends.size(), size_t{3});
  for (const VirtualCall::End& end : call.ends) QVERIFY2(end.ok, qPrintable(end.reason));
  QCOMPARE(call.folder.downloads.at(QStringLiteral("TOOLS.LZH")), tools.data);
  QVERIFY(!call.folder.downloads.count(partialFileName(QStringLiteral("TOOLS.LZH"))));
  qint64 library = 0;
  for (const LibraryFile& f : testLibrary()) library += f.data.size();
  // Without a resume the line would carry at least the whole library. The resume spares 50,000
  // bytes, and the limit leaves just under 10,000 for what the protocol and the host's texts add
  // over the three files.
  QVERIFY(call.toTerminal.bytesCarried() < library - 40000);
}

// A host that agreed to resume but cannot go on after the partial file: the
// partial file must not make every later attempt fail the same way. `restarts`:
// the host sends the whole file in the same session.
void TestBPlusTransfer::resumeThatCannotSucceedStartsAfresh_data() {
  using Answer = BPlusHostKnobs::ResumeAnswer;
  QTest::addColumn<int>("dr");
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<bool>("matches");
  QTest::addColumn<bool>("restarts");
  // The first two rows differ in `dr` alone: after a failed comparison the host sends the file
  // from its start with 2 and ends in failure with 1.
  QTest::newRow("no match, host restarts") << 2 << Answer::Check << false << true;
  QTest::newRow("no match, host fails") << 1 << Answer::Check << false << false;
  // Here and in the next row the partial file does match the host's. It must go all the same,
  // since keeping it would lead to the same refusal or silence next time.
  QTest::newRow("host refuses resuming") << 2 << Answer::Refuse << true << false;
  QTest::newRow("host falls silent") << 2 << Answer::Silence << true << false;
}

void TestBPlusTransfer::resumeThatCannotSucceedStartsAfresh() {
  QFETCH(int, dr);
  QFETCH(BPlusHostKnobs::ResumeAnswer, answer);
  QFETCH(bool, matches);
  QFETCH(bool, restarts);
  const LibraryFile& file = newestLibraryFile();
  const QString name = QString::fromLatin1(file.name);
  VirtualCall call(kLineRate, kRoundTripMs);
  call.host->knobs.params.dr = dr;
  call.host->knobs.resumeAnswer = answer;
  call.folder.downloads[partialFileName(name)] =
      matches ? file.data.left(1000) : QByteArrayLiteral("not the host's bytes");
  call.run("DOW NEW PROT:BPL");

  // A restart within the session counts as one transfer, so there is a single end in every row.
  QCOMPARE(call.ends.size(), size_t{1});
  QCOMPARE(call.ends.back().ok, restarts);
  // Holds for success and failure alike. After a failure this is what lets the second try below
  // work with the host's knobs unchanged: nothing is left to resume from.
  QVERIFY(!call.folder.downloads.count(partialFileName(name)));
  if (!restarts) {
    // The same host, asked again.
    call.run("DOW NEW PROT:BPL");
    // The ends add up over the runs of one call, so the second try is the last of two.
    QCOMPARE(call.ends.size(), size_t{2});
    QVERIFY2(call.ends.back().ok, qPrintable(call.ends.back().reason));
  }
  QCOMPARE(call.folder.downloads.at(name), file.data);
  QCOMPARE(call.folder.downloads.size(), size_t{1});
}

// A host whose data does not come to the size its `TI` announced, or that
// goes along with a resume from a partial file longer than the whole: no
// file of that name is saved, and asked again an honest host delivers it
// whole. `discarded`: the partial file was the resume's and goes.
void TestBPlusTransfer::wrongSizeFailsAndTheNextDownloadIsWhole_data() {
  using Answer = BPlusHostKnobs::ResumeAnswer;
  QTest::addColumn<int>("size");
  QTest::addColumn<qint64>("announced");  // -1: the file's own size
  QTest::addColumn<int>("partial");       // bytes of a partial file from before, not the host's
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<qint64>("received");
  QTest::addColumn<bool>("discarded");
  QTest::newRow("announces 5,000, sends 1,000")
      << 1000 << qint64{5000} << 0 << Answer::Check << qint64{1000} << false;
  // The first packet of 2,048 bytes is already past the announced 100. The transfer fails there,
  // without taking the other 952 bytes.
  QTest::newRow("announces 100, sends 3,000")
      << 3000 << qint64{100} << 0 << Answer::Check << qint64{2048} << false;
  // The bytes of the partial file count as received: 5,000 are there before the host has sent
  // anything, against the 1,000 it announces.
  QTest::newRow("resumes after 5,000 of 1,000")
      << 1000 << qint64{-1} << 5000 << Answer::Accept << qint64{5000} << true;
}

void TestBPlusTransfer::wrongSizeFailsAndTheNextDownloadIsWhole() {
  QFETCH(int, size);
  QFETCH(qint64, announced);
  QFETCH(int, partial);
  QFETCH(BPlusHostKnobs::ResumeAnswer, answer);
  QFETCH(qint64, received);
  QFETCH(bool, discarded);
  const std::vector<LibraryFile> files{{QByteArrayLiteral("SIZE.BIN"), pseudoRandomBytes(size, 3)}};
  const QString name = QStringLiteral("SIZE.BIN");
  VirtualCall call(kLineRate, kRoundTripMs);
  if (announced >= 0) call.host->knobs.announcedSize = announced;
  call.host->knobs.resumeAnswer = answer;
  if (partial > 0) call.folder.downloads[partialFileName(name)] = pseudoRandomBytes(partial, 4);
  call.download(files);

  QCOMPARE(call.ends.size(), size_t{1});
  QVERIFY(!call.ends.back().ok);
  // A failed QVERIFY leaves the function, so the lines below never reach into an empty wrongSize.
  QVERIFY(call.ends.back().wrongSize);
  QCOMPARE(call.ends.back().wrongSize->received, received);
  QCOMPARE(call.ends.back().wrongSize->announced, announced >= 0 ? announced : qint64{size});
  QCOMPARE(call.ends.back().wrongSize->partialDiscarded, discarded);
  QCOMPARE(call.host->record.sessionsFailed, 1);
  QVERIFY(!call.folder.downloads.count(name));
  QCOMPARE(call.folder.downloads.count(partialFileName(name)) == 1, !discarded);
  // In the rows that keep a partial file there was none before the call, so its bytes came from
  // this host and must be a beginning of the file.
  if (!discarded) QVERIFY(files.front().data.startsWith(call.folder.downloads.at(partialFileName(name))));

  // Default knobs make the host honest again, while the folder stays as the failure left it, with
  // the kept partial file in the first two rows.
  call.host->knobs = BPlusHostKnobs{};
  call.download(files);
  QCOMPARE(call.ends.size(), size_t{2});
  QVERIFY2(call.ends.back().ok, qPrintable(call.ends.back().reason));
  QCOMPARE(call.folder.downloads.at(name), files.front().data);
  QCOMPARE(call.folder.downloads.size(), size_t{1});
}

QUORRIN_TEST(TestBPlusTransfer);
#include "tst_bplus_transfer.moc"
