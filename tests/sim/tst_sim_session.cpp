/*
 * Tests the simulated modem, access network and service as one conversation, driven by SimDriver
 * on its program clock, with no Comm in between. The login tests go through the whole dialogue on
 * several roads; others mostly call loggedIn and then command, which sends one line and returns
 * the text up to the next prompt. Waits give back short codes: GD when the text came, TO when time
 * ran out, NC when the carrier was lost. The driver's transcript also lets a test check what must
 * not appear.
 */
#include "common/test_registry.h"
#include "core/cp932.h"
#include "sim/host_output.h"
#include "sim_driver.h"

#include <QTest>

namespace {

// Full-width, unlike the half-width ">" of the questions at login and at a password change, so a
// wait can tell the two apart.
const QString kMainPrompt = QStringLiteral("＞");

// A driver logged in to the service through FENICS-ROAD3.
void loggedIn(SimDriver& d, const QByteArray& id = "ABC01234") {
  const QStringList codes = logIn(d, 3, id, "PASS");
  // A login through road 3 has eight steps, and each must succeed. A failure here is recorded but
  // returns only from this helper, so the calling test still runs on.
  QVERIFY2(codes == QStringList(8, QStringLiteral("GD")), qPrintable(codes.join(u' ')));
}

// Sends a command as the program does and waits for the prompt after it.
QString command(SimDriver& d, const QByteArray& text, const QString& prompt = kMainPrompt) {
  d.send(text + "\r");
  const QString code = d.waitFor(prompt, 10);
  // A failed wait comes back as its code in brackets, such as "<TO>". No expected text matches
  // that, so the caller's check fails and can show why.
  return code == QStringLiteral("GD") ? d.lastWait : QStringLiteral("<%1>").arg(code);
}

// A transfer protocol that answers what it is given and ends at "q".
class EchoProtocol final : public HostProtocol {
 public:
  // Writes the command it was made for into the test's variable, since the test never gets hold of
  // the protocol object itself.
  EchoProtocol(HostOutput& out, QByteArray* command, const QByteArray& name) : out_(out) { *command = name; }
  void feed(const QByteArray& bytes, qint64 now) override {
    out_.say(now, "got:" + bytes);
    // The answer goes out first, so even the last bytes are answered before the host sees the
    // transfer as finished.
    finished_ = bytes.contains('q');
  }
  void tick(qint64) override {}
  // No deadline means that this protocol acts only on bytes it is fed; tick has nothing to do.
  std::optional<qint64> nextDeadline() const override { return std::nullopt; }
  bool finished() const override { return finished_; }

 private:
  HostOutput& out_;
  bool finished_ = false;
};

}  // namespace

class TestSimSession : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void login_data();
  void login();
  void autoMailReadsTheMail();
  void serviceCommands_data();
  void serviceCommands();
  void mailIsReadOnce();
  void passwordChangeIsNeverEchoed();
  void textDownload();
  void breakStopsTheListing();
  void byeDropsTheLineAfterThePrompt();
  void thirdRefusalEndsTheCall();
  void transferHandsTheLineToTheProtocol();
  void knobs();
  void floodUntilBreak();
  void withoutModem();
};

void TestSimSession::login_data() {
  QTest::addColumn<int>("road");
  QTest::addColumn<QByteArray>("id");
  QTest::addColumn<QByteArray>("password");
  QTest::addColumn<QString>("lastCode");
  QTest::addColumn<bool>("unread");
  // Five roads with three rows each, and the unknown ID below, make 16 logins.
  for (const int road : {2, 3, 4, 5, 7}) {
    const QByteArray name = "ROAD" + QByteArray::number(road);
    QTest::newRow((name + " no mail").constData())
        << road << QByteArray("ABC01234") << QByteArray("PASS") << "GD" << false;
    // The ID is in small letters and must still be accepted; it belongs to the member with unread
    // mail.
    QTest::newRow((name + " unread mail").constData())
        << road << QByteArray("abc01235") << QByteArray("PASS") << "GD" << true;
    // Letter case does count in a password: "pass" is refused where "PASS" is taken.
    QTest::newRow((name + " bad password").constData())
        << road << QByteArray("ABC01234") << QByteArray("pass") << "TO" << false;
  }
  QTest::newRow("unknown ID") << 3 << QByteArray("XYZ99999") << QByteArray("PASS") << "TO" << false;
}

// Every step of the program's login gets exactly what it waits for, in time,
// and each answer comes on its own after the text before it.
void TestSimSession::login() {
  QFETCH(int, road);
  QFETCH(QByteArray, id);
  QFETCH(QByteArray, password);
  QFETCH(QString, lastCode);
  QFETCH(bool, unread);
  SimDriver d;
  const QStringList codes = logIn(d, road, id, password);
  // The roads differ in their dialogue, so the number of steps does too: 7 on road 5, 9 on road 7,
  // 8 on the others.
  const int steps = road == 5 ? 7 : road == 7 ? 9 : 8;
  QStringList expected(steps - 1, QStringLiteral("GD"));
  if (lastCode == QStringLiteral("GD")) {
    expected << QStringLiteral("GD");
  } else {
    // A refused login stops one step short. On road 3, seven GD lose their last and gain the TO,
    // which leaves six GD and one TO.
    expected.removeLast();  // the welcome never comes
    expected << lastCode;
    // Without the prompt the service has not let the user in; the text must instead say that the
    // answer was wrong.
    QVERIFY(!d.lastWait.contains(kMainPrompt));
    QVERIFY(d.lastWait.contains(QStringLiteral("違います")));
  }
  QCOMPARE(codes, expected);
  QCOMPARE(d.sawUnread, unread);
  QVERIFY(d.transcript.contains(QStringLiteral("SVC\r\n")));
  QVERIFY(d.transcript.contains(QString::fromLatin1(id + "\r\n")));
  // The service name and the ID are echoed as typed, so the transcript would show the password too
  // if its echo were left on.
  QVERIFY2(!d.transcript.contains(QString::fromLatin1(password)), "the password is never echoed");
  QVERIFY(d.session.carrierDetect());
}

// The automatic mail reading after a login: "MAIL", its "＞", then "1".
void TestSimSession::autoMailReadsTheMail() {
  SimDriver d;
  loggedIn(d, "ABC01235");
  d.send("MAIL\r");
  QCOMPARE(d.waitFor(kMainPrompt, 3), QStringLiteral("GD"));
  QVERIFY(d.lastWait.contains(QStringLiteral("未読")));
  // The mail prompt lists the messages by number; "1" opens the first, and the sender's heading
  // shows that its text came.
  d.send("1\r");
  QCOMPARE(d.waitFor(kMainPrompt, 3), QStringLiteral("GD"));
  QVERIFY(d.lastWait.contains(QStringLiteral("差出人")));
}

void TestSimSession::serviceCommands_data() {
  QTest::addColumn<QByteArray>("command");
  QTest::addColumn<QString>("shows");
  // What the menus send, each with a page of its own.
  const std::pair<const char*, const char*> menus[] = {
      {"GO BILL", "利用料金情報"},
      {"GO SWREG", "送金代行"},
      {"Member", "ABC01234"},
      {"GO Service", "サービス案内"},
      {"BBS", "掲示板"},
      {"CB", "ＣＢ"},
      {"Forum", "フォーラム／ステーション"},
      {"GO News", "天気予報"},
      {"GO Business", "企業"},
      {"GO Science", "科学"},
      {"GO Index", "書籍"},
      {"GO Hobby", "趣味"},
      {"GO AMUSE", "占い"},
      {"GO Computer", "ワープロ"},
      {"GO Shopping", "ショッピング"},
      {"GO Infocue", "ＩＮＦＯＣＵＥ"},
      {"GO Cis", "コンピュサーブ"},
      {"GO Begie", "ビギナーズ"},
      {"GO Geteway", "インターネット"},
      {"SET PAG ON", "ON にしました"},
      {"SET PAG OFF", "OFF にしました"},
      {"MChk", "未読メールはありません"},
      {"MyForum", "FGALTR"},
      {"Go NEW", "新着情報"},
  };
  // The command names the row as well. The expected text is Japanese and this source is UTF-8,
  // hence fromUtf8.
  for (const auto& [text, shows] : menus) QTest::newRow(text) << QByteArray(text) << QString::fromUtf8(shows);
  // Leading, repeated and trailing spaces are ignored, as is letter case; the echo still shows
  // them as typed.
  QTest::newRow("any letter case") << QByteArray("  go   news ") << QStringLiteral("天気予報");
  QTest::newRow("the GO list's entry") << QByteArray("Go FGALTR") << QStringLiteral("フォーラム案内");
  QTest::newRow("unknown area") << QByteArray("Go Nowhere")
                                << QStringLiteral("「Nowhere」というサービスはありません");
  QTest::newRow("unknown command") << QByteArray("FROB") << QStringLiteral("コマンドが正しくありません");
  // This driver was given no protocols, so the host must refuse the transfer and return to its
  // prompt.
  QTest::newRow("no transfer protocol")
      << QByteArray("DOW ALL PROT:BPL") << QStringLiteral("その転送方式はご利用になれません");
}

void TestSimSession::serviceCommands() {
  QFETCH(QByteArray, command);
  QFETCH(QString, shows);
  SimDriver d;
  loggedIn(d);
  // The leading :: is needed because the fetched `command` hides the function of that name.
  const QString page = ::command(d, command);
  QVERIFY2(page.startsWith(QString::fromLatin1(command + "\r\n")), qPrintable(page));  // the echo
  QVERIFY2(page.contains(shows), qPrintable(page));
  QVERIFY2(page.endsWith(QStringLiteral("番号またはコマンド＞")), qPrintable(page));
}

void TestSimSession::mailIsReadOnce() {
  SimDriver d;
  loggedIn(d, "ABC01235");
  QVERIFY(command(d, "MChk").contains(QStringLiteral("未読メールが１通あります")));
  QVERIFY(command(d, "mail").contains(QStringLiteral("（未読１通）")));
  QVERIFY(command(d, "1").contains(QStringLiteral("オフ会の会場")));
  // "E" leaves the mail prompt for the main one. The mail prompt also ends in "＞", so command
  // waits correctly at both.
  QVERIFY(command(d, "E").endsWith(QStringLiteral("番号またはコマンド＞")));
  QVERIFY(command(d, "MAIL").contains(QStringLiteral("メール＞")));
  // At the mail prompt a command of the main prompt still works.
  QVERIFY(command(d, "MChk").contains(QStringLiteral("未読メールはありません")));
}

void TestSimSession::passwordChangeIsNeverEchoed() {
  SimDriver d;
  loggedIn(d);
  // The password questions end in a half-width ">", so these steps must wait for that. A wrong or
  // finished change returns to the main prompt, where the default wait is used.
  const QString ask = QStringLiteral(">");
  QVERIFY(command(d, "PassWord", ask).contains(QStringLiteral("現在のパスワード > ")));
  QVERIFY(command(d, "WRONG").contains(QStringLiteral("パスワードが違います")));
  QVERIFY(command(d, "PassWord", ask).endsWith(QStringLiteral("現在のパスワード > ")));
  QVERIFY(command(d, "PASS", ask).endsWith(QStringLiteral("新しいパスワード > ")));
  QVERIFY(command(d, "NEWPW1", ask).endsWith(QStringLiteral("もう一度 > ")));
  QVERIFY(command(d, "NEWPW2").contains(QStringLiteral("一致しません")));
  // These three only lead back to the repeat question; the texts on the way were checked above.
  command(d, "PassWord", ask);
  command(d, "PASS", ask);
  command(d, "NEWPW3", ask);
  QVERIFY(command(d, "NEWPW3").contains(QStringLiteral("変更しました")));
  command(d, "PassWord", ask);
  // The new password is accepted as the current one, so the change has really taken effect. The
  // earlier mismatch of NEWPW1 and NEWPW2 changed nothing, as PASS was still taken after it.
  QVERIFY(command(d, "NEWPW3", ask).contains(QStringLiteral("新しいパスワード")));
  // The search respects case, so the echoed command "PassWord" does not count as "PASS".
  for (const char* secret : {"WRONG", "PASS", "NEWPW1", "NEWPW2", "NEWPW3"}) {
    QVERIFY2(!d.transcript.contains(QString::fromLatin1(secret)), secret);
  }
}

void TestSimSession::textDownload() {
  SimDriver d;
  loggedIn(d);
  const qint64 start = d.now;
  const QString all = command(d, "DOW ALL PROT:NON");
  const QByteArray bytes = encodeCp932(all);
  QVERIFY2(bytes.size() > 3000, qPrintable(QString::number(bytes.size())));
  // A replacement character would mean bytes that are not valid code page 932, such as a two-byte
  // character cut in half.
  QVERIFY(!all.contains(QChar::ReplacementCharacter));
  QVERIFY(all.contains(QStringLiteral("タイトル：オフ会のお知らせ")));
  QVERIFY(all.endsWith(QStringLiteral("番号またはコマンド＞")));
  // Time is in milliseconds: 3000 bytes must take more than 300 ms, so the text cannot have left
  // in one burst.
  QVERIFY2(d.now - start > bytes.size() / 10, "the text leaves at the line's pace");

  const QString fresh = command(d, "dow new prot:non");
  QVERIFY(encodeCp932(fresh).size() < bytes.size());
  // The shorter listing must leave out an old title and keep a new one, so neither an empty nor a
  // full answer passes.
  QVERIFY(!fresh.contains(QStringLiteral("オフ会のお知らせ")));
  QVERIFY(fresh.contains(QStringLiteral("新設フォーラムの紹介")));
}

void TestSimSession::breakStopsTheListing() {
  SimDriver d;
  loggedIn(d);
  d.send("DOW ALL PROT:NON\r");
  // Long enough for the listing to be on its way, and too short for it to be over.
  d.run(600);
  d.session.setBreak(true, d.now);
  // Ended at the same moment it began: even a break of no length must count.
  d.session.setBreak(false, d.now);
  QCOMPARE(d.waitFor(kMainPrompt, 5), QStringLiteral("GD"));
  QVERIFY(d.lastWait.contains(QStringLiteral("（中断しました）")));
  QVERIFY(!d.transcript.contains(QStringLiteral("以上で終わりです")));
  // Nothing may trail in after the prompt, so the rest of the listing was thrown away and not
  // merely held up.
  QVERIFY(d.run(10000).isEmpty());
}

// BYE: the farewell, the network's "*", and the line drops a few seconds later.
void TestSimSession::byeDropsTheLineAfterThePrompt() {
  for (const bool comeBack : {false, true}) {
    SimDriver d;
    loggedIn(d);
    d.send("Bye\r");
    QCOMPARE(d.waitFor(QStringLiteral("*"), 3), QStringLiteral("GD"));
    QVERIFY(d.lastWait.contains(QStringLiteral("ご利用ありがとうございました")));
    QVERIFY(d.session.carrierDetect());
    if (comeBack) {
      // Still within the few seconds before the drop. The new connection must cancel it, so the
      // next 20 seconds pass quietly and the call stays up.
      d.run(3000);
      d.send("C NIF\r");
      QCOMPARE(d.waitFor(QStringLiteral(">"), 8), QStringLiteral("GD"));
      QVERIFY(d.run(20000).isEmpty());
      QVERIFY(d.session.inCall());
      continue;
    }
    // No CONNECT is due; the wait is there to run until the carrier falls and give NC.
    QCOMPARE(d.waitFor(QStringLiteral("CONNECT"), 10), QStringLiteral("NC"));
    QVERIFY(!d.session.carrierDetect());
    QVERIFY(!d.session.inCall());
  }
}

void TestSimSession::thirdRefusalEndsTheCall() {
  SimDriver d;
  // This login is the first refusal; the loop adds the second and third, with a different ID each
  // time to show that refusals are counted per call.
  QCOMPARE(logIn(d, 4, "ABC01234", "NOPE").constLast(), QStringLiteral("TO"));
  for (const char* id : {"ABC01234", "ABC01235"}) {
    d.send(QByteArray(id) + "\r");
    // After a refusal the service asks again, so this prompt must be there before the password is
    // sent.
    QCOMPARE(d.waitFor(QStringLiteral(">"), 4), QStringLiteral("GD"));
    d.send("NOPE\r");
  }
  // The awaited character does not come, so the wait lasts until the carrier is lost and lastWait
  // holds the closing notice.
  QCOMPARE(d.waitFor(QStringLiteral("う"), 4), QStringLiteral("NC"));
  QVERIFY(d.lastWait.contains(QStringLiteral("接続を終了します")));
  QVERIFY(!d.session.inCall());
}

void TestSimSession::transferHandsTheLineToTheProtocol() {
  SimDriver d;
  QByteArray asked;
  d.session.setProtocols(
      [&asked](const QByteArray& command, HostOutput& out, qint64) -> std::unique_ptr<HostProtocol> {
        // A null result tells the host that the transfer method is not offered; it then says so
        // and shows its prompt.
        if (!command.endsWith("PROT:BPL")) return nullptr;
        return std::make_unique<EchoProtocol>(out, &asked, command);
      });
  loggedIn(d);
  d.send("dow  new prot:bpl\r");
  d.run(1000);
  // The host hands over the command in capitals and with single spaces, so a protocol need not
  // clean it up.
  QCOMPARE(asked, QByteArray("DOW NEW PROT:BPL"));
  d.send("abc\r");
  QCOMPARE(d.run(1000), QStringLiteral("got:abc\r"));  // no echo: the line is the protocol's
  d.send("q");
  // Once the protocol reports that it has finished, the line goes back to the service, which
  // prompts without being asked.
  QCOMPARE(d.waitFor(kMainPrompt, 3), QStringLiteral("GD"));
  QVERIFY(d.lastWait.startsWith(QStringLiteral("got:q")));
  QVERIFY(command(d, "DOW ALL PROT:XYZ").contains(QStringLiteral("ご利用になれません")));
}

void TestSimSession::knobs() {
  SimDriver d;
  // Set before the call, so that even the greeting is held back: the carrier is up, yet nothing
  // comes.
  d.session.setHostSilent(true);
  d.session.connectNow(3, d.now);
  QVERIFY(d.session.carrierDetect());
  QCOMPARE(d.waitFor(QStringLiteral("*"), 8), QStringLiteral("TO"));
  d.session.setHostSilent(false);
  // The greeting is not made up for by itself in this test; a bare CR asks the network for its
  // prompt.
  d.send("\r");
  QCOMPARE(d.waitFor(QStringLiteral("*"), 8), QStringLiteral("GD"));

  d.session.dropCarrier(d.now);
  // Read without letting time pass, so the result word must come at the moment of the drop.
  QCOMPARE(d.receive(), QStringLiteral("\r\nNO CARRIER\r\n"));
  QVERIFY(!d.session.carrierDetect());
  QVERIFY(d.run(10000).isEmpty());
}

void TestSimSession::floodUntilBreak() {
  SimDriver d;
  d.session.connectNow(5, d.now);
  d.session.flood(1024 * 1024, d.now);
  d.pause(1000);
  const QByteArray all = d.session.takeToDte();
  // The whole 1 MiB is out within one second of program time, so a flood is not held to the pace
  // of ordinary text.
  QCOMPARE(all.size(), 1024 * 1024);
  QVERIFY(all.startsWith("00001 "));

  d.session.flood(10 * 1024 * 1024, d.now);
  // Stops the clock part way: some of the 10 MiB has come, but less than one.
  d.pause(20);
  const QByteArray some = d.session.takeToDte();
  // What had already left was taken above, so anything found afterwards would be flood that
  // outlived the break.
  d.session.setBreak(true, d.now);
  QVERIFY(some.size() > 0 && some.size() < 1024 * 1024);
  d.pause(1000);
  QVERIFY(d.session.takeToDte().isEmpty());
}

// A line that starts as an answered call, as the TCP tool serves it.
void TestSimSession::withoutModem() {
  SimDriver d;
  d.session.startWithoutModem(7, d.now);
  QVERIFY(d.session.carrierDetect());
  QCOMPARE(d.waitFor(QStringLiteral(":"), 8), QStringLiteral("GD"));
  QVERIFY(d.lastWait.contains(QStringLiteral("HOST NAME:")));
  d.send("ATH0\r");  // no modem to hear it
  // With no modem to obey it, the line goes to the network, which looks it up as a host name.
  QVERIFY(d.run(1000).contains(QStringLiteral("HOST NOT FOUND")));
  d.send("nifty\r");
  QCOMPARE(d.waitFor(QStringLiteral(":"), 8), QStringLiteral("GD"));
  d.send("\r");
  QCOMPARE(d.waitFor(QStringLiteral(">"), 8), QStringLiteral("GD"));
  // The rest of the session goes out in one piece; each line must wait its turn until the service
  // asks for it, down to the farewell.
  d.send("SVC\rABC01234\rPASS\rBye\r");
  d.run(10000);
  QVERIFY(d.transcript.contains(QStringLiteral("ご利用ありがとうございました")));
  // The end of the call shows as a dropped line, which the tool can turn into a closed connection;
  // no result word is written.
  QVERIFY(d.session.lineDropped());
  QVERIFY(!d.session.carrierDetect());
  QVERIFY(!d.transcript.contains(QStringLiteral("NO CARRIER")));
}

QUORRIN_TEST(TestSimSession);
#include "tst_sim_session.moc"
