/*
 * Places calls through the simulated modem, ends them by closing the window, by the session's
 * command or by the menu command, and compares three views of the result: the bytes written to the
 * modem, whether the far side is still in the call, and the carrier the program believes in. Each
 * test dials first and only then silences or slows the modem, so the call is up when the hang-up
 * starts. Dialog answers are queued before the action, because the boxes are answered while it
 * runs. Pauses and timers run on program time, so the long waits cost little real time.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "connection/line_session.h"
#include "shell/elided_widgets.h"
#include "terminal/comm.h"

#include <QTest>

using LineKind = MainxFixture::LineKind;

// Quitting while logged in, against modems that keep to the standard guard
// time: the program must leave the modem on hook, and believe the carrier gone
// only once the modem is.
class TestHangUp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test pairs the rows with their test by the _data suffix, so the two names must change
  // together.
  void quitLeavesTheModemOnHook_data();
  void quitLeavesTheModemOnHook();
  void hangUpCommandWithASilentModem();
  void quittingShowsProgressAndTakesNoCommands();
  void aWindowOpenedMeanwhileWaitsForTheHangUp();
};

namespace {

// What watchCarrier() gathers during one hang-up; beforeTheModem stays set once any drop came too
// early.
struct CarrierWatch {
  int drops = 0;
  bool beforeTheModem = false;
};

// Each time the program's carrier goes, the modem must have left the call already.
void watchCarrier(MainxFixture& f, CarrierWatch& watch) {
  Comm& comm = f.w().comm();
  QObject::connect(&comm, &Comm::commEvent, f.window.get(), [&f, &comm, &watch] {
    // The event also comes when the carrier appears, so only a change that leaves it off counts as
    // a drop.
    if (comm.CommEvent() != Comm::CarrierChanged || comm.CarrierDetect()) return;
    ++watch.drops;
    if (f.sim->farSide().inCall()) watch.beforeTheModem = true;
  });
}

// Counts over all records so far, so a second hang-up that adds no warning leaves the number as it
// was.
int warnings(const MainxFixture& f) {
  int count = 0;
  for (const auto& record : f.dialogs.records())
    if (record.icon == Dialogs::Icon::Exclamation) ++count;
  return count;
}

}  // namespace

// `escaped` says whether +++ must be written, `onHook` whether the call must be over at the end.
// With modem lines, dropping DTR is enough and no escape is expected, unless &D0 tells the modem
// to ignore DTR. A silent modem is the one case where the call outlasts the program's attempt.
void TestHangUp::quitLeavesTheModemOnHook_data() {
  QTest::addColumn<LineKind>("kind");
  QTest::addColumn<QString>("modemInit");
  QTest::addColumn<int>("answerDelayMs");
  QTest::addColumn<bool>("modemSilent");
  QTest::addColumn<bool>("escaped");
  QTest::addColumn<bool>("onHook");
  QTest::newRow("no modem lines") << LineKind::NoModemLines << QString() << 0 << false << true << true;
  QTest::newRow("no modem lines, slow modem")
      << LineKind::NoModemLines << QString() << 1500 << false << true << true;
  QTest::newRow("no modem lines, modem answers nothing")
      << LineKind::NoModemLines << QString() << 0 << true << true << false;
  QTest::newRow("DTR drop") << LineKind::ModemLines << QString() << 0 << false << false << true;
  QTest::newRow("modem ignores DTR") << LineKind::ModemLines << QStringLiteral("&D0") << 0 << false << true
                                     << true;
}

void TestHangUp::quitLeavesTheModemOnHook() {
  QFETCH(LineKind, kind);
  QFETCH(QString, modemInit);
  QFETCH(int, answerDelayMs);
  QFETCH(bool, modemSilent);
  QFETCH(bool, escaped);
  QFETCH(bool, onHook);
  MainxFixture f(
      [&](Settings& s) {
        s.LogSave = QStringLiteral("L_No");
        s.ModemInit = modemInit;
      },
      kind);
  f.w().dialCommand();
  QVERIFY(f.w().flags().online());
  QVERIFY(f.w().comm().CarrierDetect());
  QCOMPARE(f.w().comm().hasModemLines(), kind == LineKind::ModemLines);
  // Only some line kinds have this object, so it may be null; the delay is set after dialing and
  // slows just the hang-up.
  if (f.modemless) f.modemless->answerDelayMs = answerDelayMs;
  if (modemSilent) f.sim->setModemPowered(false);
  CarrierWatch watch;
  watchCarrier(f, watch);
  // Forgets the dialing, so the checks below see only what the hang-up wrote.
  f.written.clear();

  f.dialogs.answerNext(Dialogs::Answer::Ok);
  f.w().show();
  QVERIFY(f.w().close());
  QCOMPARE(f.written.contains("+++"), escaped);
  // The modem takes commands only after the escape, so ATH0 must follow it. A missing ATH0 fails
  // as well, since indexOf then gives -1.
  if (escaped && onHook)
    QVERIFY2(f.written.indexOf("ATH0\r") > f.written.indexOf("+++"), f.written.constData());
  // A modem that never answers is escaped twice, then left.
  if (!onHook) QCOMPARE(f.written, QByteArray("++++++"));
  QCOMPARE(f.sim->farSide().inCall(), !onHook);
  // The program's carrier must agree with the far side: with a silent modem both still show the
  // call.
  QCOMPARE(f.w().comm().CarrierDetect(), !onHook);
  QCOMPARE(watch.drops, onHook ? 1 : 0);
  QVERIFY(!watch.beforeTheModem);
  // Said once, so the user knows to look at the modem.
  QCOMPARE(warnings(f), onHook ? 0 : 1);
  if (!onHook) QCOMPARE(f.dialogs.records().constLast().title, QStringLiteral("Ｑｕｏｒｒｉｎ"));
}

// The session goes offline even though the modem never answered, but the carrier stays on because
// the call still stands. That is what lets a later hang-up finish the job.
void TestHangUp::hangUpCommandWithASilentModem() {
  MainxFixture f({}, LineKind::NoModemLines);
  f.w().dialCommand();
  QVERIFY(f.w().flags().online());
  f.sim->setModemPowered(false);
  f.dialogs.answerNext(Dialogs::Answer::Ok);
  f.w().session().hangUpCommand();
  QVERIFY(f.offline());
  QCOMPARE(warnings(f), 1);
  QCOMPARE(f.dialogs.records().constLast().title, QStringLiteral("回線断"));
  QVERIFY(f.w().comm().CarrierDetect());
  QVERIFY(f.sim->farSide().inCall());

  // Once the modem is back, the next hang-up gets through and says nothing.
  f.sim->setModemPowered(true);
  f.dialogs.answerNext(Dialogs::Answer::Ok);
  f.w().session().hangUpCommand();
  QCOMPARE(warnings(f), 1);
  QVERIFY(!f.w().comm().CarrierDetect());
  QVERIFY(!f.sim->farSide().inCall());
}

// The modem is silent so that close() is still waiting when the action set for 4000 ms of program
// time runs inside it. The action notes the progress bar and tries three commands, which must do
// nothing.
void TestHangUp::quittingShowsProgressAndTakesNoCommands() {
  MainxFixture f({}, LineKind::NoModemLines);
  f.w().dialCommand();
  QVERIFY(f.w().flags().online());
  f.sim->setModemPowered(false);
  f.w().show();
  auto* progress = f.w().findChild<ActivityBar*>(QStringLiteral("TransferProgress"));
  QVERIFY(progress);
  QString shown;
  bool visible = false;
  f.clock.at(4000, f.window.get(), [&] {
    shown = progress->fullText();
    visible = progress->isVisible();
    // Drops the bytes written so far, so an AT found later can only come after the commands tried
    // here.
    f.written.clear();
    f.w().dialCommand();
    f.w().runCommand(QStringLiteral("M_tel"));
    f.w().runCommand(QStringLiteral("M_gogo"));
  });
  f.dialogs.answerNext(Dialogs::Answer::Ok);
  QVERIFY(f.w().close());
  QVERIFY(visible);
  // Compared only up to the opening bracket; what follows it is left free.
  QVERIFY2(shown.startsWith(QStringLiteral("終了中: モデムの応答を待っています（")), qPrintable(shown));
  QVERIFY2(!f.written.contains("AT"), f.written.constData());
  QVERIFY(f.modalWindows.isEmpty());
}

// The directory opened a moment after 回線断 (F2 at once) opens once the line
// has been hung up, instead of holding the hang-up's pauses open.
void TestHangUp::aWindowOpenedMeanwhileWaitsForTheHangUp() {
  MainxFixture f;
  f.w().dialCommand();
  QVERIFY(f.w().flags().online());
  bool settledWhenOpened = false;
  f.drive = [&](QDialog&) {
    // All of it must hold at the moment the dialog appears, so the state is taken here and not
    // after the test's wait, when it could have settled in the meantime.
    settledWhenOpened =
        !f.w().session().hangingUp() && f.offline() && !f.w().comm().CarrierDetect() && f.panel(1).isEmpty();
  };
  ClockTimer soon(f.clock);
  soon.setSingleShot(true);
  QObject::connect(&soon, &ClockTimer::timeout, f.window.get(),
                   [&f] { f.w().runCommand(QStringLiteral("M_dir")); });
  f.dialogs.answerNext(Dialogs::Answer::Ok);
  // Started before the hang-up, so that 500 ms of program time later the directory is asked for
  // while the line is still being hung up.
  soon.start(500);
  f.w().runCommand(QStringLiteral("M_close"));
  // The request must not have opened the window by the time the command returns; the wait below
  // then sees it open by itself.
  QVERIFY(f.modalWindows.isEmpty());
  VTRY_COMPARE(f.modalWindows, QStringList{QStringLiteral("DirectoryWindow")});
  QVERIFY(settledWhenOpened);
}

// Registers the class during static initialization, so runAll() finds it without main() naming it.
QUORRIN_TEST(TestHangUp);
#include "tst_hang_up.moc"
