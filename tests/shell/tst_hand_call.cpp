#include "common/file_bytes.h"
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "connection/line_session.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "shell/presentation_states.h"
#include "sim/bplus/test_library.h"
#include "terminal/comm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool enabled(MainxFixture& f, const QString& control) {
  if (control.startsWith(u'B')) return f.w().controls().toolbar.button(control.mid(1).toInt())->isEnabled();
  return f.w().findChild<QAction*>(control)->isEnabled();
}

// The controls a call the program did not dial must leave usable, and those it must not.
const QStringList kUsable{u"B3"_s,         u"B9"_s,        u"M_close"_s,    u"M_brk"_s,
                          u"M_textsend"_s, u"M_textrec"_s, u"M_bplussend"_s};
const QStringList kRefused{u"B2"_s,       u"M_tel"_s,     u"B7"_s,     u"B8"_s,
                           u"M_NifBye"_s, u"M_service"_s, u"M_comm"_s, u"m_set"_s};

QString misfits(MainxFixture& f) {
  QStringList wrong;
  for (const QString& c : kUsable)
    if (!enabled(f, c)) wrong << c + u" off"_s;
  for (const QString& c : kRefused)
    if (enabled(f, c)) wrong << c + u" on"_s;
  return wrong.join(u", "_s);
}

// The icons of the side panel that can be used.
QStringList usableIcons(MainxFixture& f) {
  const QListWidget* list = f.w().controls().side.ListView1;
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    if (list->isEnabled() && list->item(i)->flags().testFlag(Qt::ItemIsEnabled))
      texts << list->item(i)->text();
  return texts;
}

QString screenText(const Comm& comm) {
  const Screen& screen = comm.terminal().screen();
  QString text;
  for (int row = 0; row < screen.rows(); ++row) text += rowText(screen, row) + u'\n';
  return text;
}

// The service's prompts, answered as a user types into the terminal.
void logInByHand(MainxFixture& f) {
  const QList<std::pair<QString, QString>> dialogue{{u"*"_s, u"C NIF"_s},
                                                    {u"サービスコード >"_s, u"SVC"_s},
                                                    {u"利用者ＩＤ >"_s, u"ABC01234"_s},
                                                    {u"パスワード >"_s, u"PASS"_s}};
  for (const auto& [prompt, answer] : dialogue) {
    VTRY_VERIFY(screenText(f.w().comm()).contains(prompt));
    f.w().comm().SendText(answer + u'\r');
  }
  VTRY_VERIFY(screenText(f.w().comm()).contains(u"番号またはコマンド＞"_s));
}

}  // namespace

// A call the user dials by hand (ATDT typed in the terminal; here the
// simulated modem told to connect) is a connected line the window can work
// and end, though nobody logged in through the program.
class TestHandCall : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void callIsShownAndRefusesDialing() {
    MainxFixture f;
    f.sim->setCarrier(true);
    QCOMPARE(misfits(f), QString());
    QCOMPARE(usableIcons(f),
             (QStringList{u"無手順受信"_s, u"一行コマンド"_s, u"ブレイク送信"_s, u"ＢＰＬＵＳ送信"_s}));
    QVERIFY(f.w().controls().side.tenKey(1)->isEnabled());
    QCOMPARE(f.panel(1), u"回線がつながりました"_s);
    QVERIFY(!f.w().flags().online());

    // The dial is refused with a word, and the modem's reset never reaches the far end.
    f.written.clear();
    f.w().dialCommand();
    QCOMPARE(f.written, QByteArray());
    QCOMPARE(f.dialogs.records().constLast().title, u"電話をかける"_s);
    QVERIFY(f.w().comm().CarrierDetect());
    QCOMPARE(misfits(f), QString());

    // The far end hangs up: the window goes offline, and dialing works again.
    f.sim->setCarrier(false);
    QVERIFY(f.offline());
    QCOMPARE(f.panel(1), u"回線が切れました"_s);
    QVERIFY(!enabled(f, u"M_close"_s));
  }

  // A download in the call ends where it began: connected, not logged in.
  void downloadEndsInTheCall() {
    MainxFixture f;
    const QString cwd = QDir::currentPath();
    f.sim->setCarrier(true);
    logInByHand(f);
    f.w().comm().SendText(u"DOW NEW PROT:BPL\r"_s);
    VTRY_COMPARE_WITH_TIMEOUT(f.sim->bplusHost().record.sessionsOk, 1, 600'000);
    VTRY_COMPARE(f.w().comm().TransferStatus(), int{Comm::TransferEnded});
    QDir::setCurrent(cwd);
    QCOMPARE(misfits(f), QString());
    QVERIFY(!f.w().flags().online());
    const LibraryFile& file = newestLibraryFile();
    QFile saved(QDir(f.w().home().downFolder()).filePath(QString::fromLatin1(file.name)));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), file.data);
  }

  // 送金代行 clicked last while the logged-in look was shown: in the call a
  // double click on the list repeats nothing of the service's.
  void serviceIconStaysOff() {
    MainxFixture f;
    f.w().showOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    VTRY_VERIFY(f.w().firstLayoutDone());
    ShowOnlineState(f.w().controls());
    QListWidget* list = f.w().controls().side.ListView1;
    const QPoint remittance = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, remittance);
    f.sim->setCarrier(true);
    f.written.clear();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, remittance);
    const QPoint corner(list->viewport()->width() - 2, list->viewport()->height() - 2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, corner);
    QCOMPARE(f.written, QByteArray());
  }

  // A call typed in the terminal, and one nobody dialled, are kept in the
  // day's log as the service's call is; いいえ at quit takes them out again.
  void everyCallIsLogged_data() {
    QTest::addColumn<bool>("typed");
    QTest::newRow("ATDT typed in the terminal") << true;
    QTest::newRow("a carrier nobody dialled") << false;
  }
  void everyCallIsLogged() {
    QFETCH(bool, typed);
    MainxFixture f([](Settings& s) { s.LogSave = u"L_Yes"_s; });
    const QString log = LineSession::logFileName(f.w().home().logFolder(), f.clock.now().date());
    Comm& comm = f.w().comm();
    if (typed) {
      QTest::keyClicks(comm.view(), u"ATDT0120-00-0003\r"_s);
    } else {
      f.sim->setCarrier(true);
    }
    VTRY_VERIFY(comm.CarrierDetect());
    QCOMPARE(comm.CaptureFileName(), log);
    if (typed) {
      VTRY_VERIFY(screenText(comm).contains(u"*"_s));
      f.clock.runFor(2'000);
      QVERIFY2(fileBytes(log).contains("CONNECT"), fileBytes(log).constData());
    }
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.dialogs.answerNext(Dialogs::Answer::No);
    f.w().show();
    QVERIFY(f.w().close());
    QCOMPARE(f.dialogs.records().at(1).text, u"今回の通信記録をログに保存しますか"_s);
    QVERIFY(!QFile::exists(log));
  }

  void hangUpFromTheWindowEndsTheCall() {
    MainxFixture f;
    f.sim->setCarrier(true);
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    f.w().runCommand(u"M_close"_s);
    QVERIFY(!f.w().comm().CarrierDetect());
    QVERIFY(f.offline());
    QCOMPARE(f.dialogs.records().constFirst().title, u"回線断"_s);
  }
};

QUORRIN_TEST(TestHandCall);
#include "tst_hand_call.moc"
