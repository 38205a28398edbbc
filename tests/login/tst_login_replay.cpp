/*
 * Drives a LoginReplay through simulated calls and compares what it did with what was expected.
 * Time is a plain number handed to feed() and tick(), so a wait of 30 seconds costs nothing to
 * test. play() is the shared driver: it feeds the host's pieces, ticks at the deadlines between
 * them and writes down each event as a line of text, which the tables compare. The last test calls
 * the replay directly, to look at the event fields that play() leaves out.
 */
#include "common/test_registry.h"
#include "connection/login_failure_text.h"
#include "login/login_replay.h"

#include <QTest>

namespace {

// A piece of the host's text at a moment of the call; no text: the carrier drops.
struct Piece {
  // Milliseconds from the start of the replay; play() takes the pieces in list order, so they have
  // to be listed by rising time.
  qint64 at;
  QString text;
};

// Left without a value so that isNull() holds, which play() takes as the dropped carrier. An empty
// but non-null string would be fed as text instead.
const QString kCarrierLost;

// The replay driven as the program drives it: each piece fed, tick() after
// it and at every deadline before the next, until the replay ends or waits on
// the user. Gives what it did, one line each, and the progress texts it showed.
std::pair<QStringList, QStringList> play(const QList<LoginStep>& steps, const QList<Piece>& host,
                                         const QHash<QString, QString>& store,
                                         const std::optional<QString>& answer,
                                         const QStringList& refusals = {}) {
  QStringList done;
  QStringList shown;
  LoginReplay replay(
      steps, refusals,
      [&store](const QString& key) {
        return store.contains(key) ? std::optional<QString>(store[key]) : std::nullopt;
      },
      0);
  // One round at a given moment: takes events until tick() has none left, since a single piece can
  // complete several steps. A progress text is noted when it differs from the last one noted, so
  // repeats collapse.
  const auto cycle = [&](qint64 now) {
    if (shown.isEmpty() || shown.last() != replay.progressText()) shown.append(replay.progressText());
    while (const std::optional<LoginReplay::Event> event = replay.tick(now)) {
      switch (event->kind) {
        case LoginReplay::Event::Kind::Send:
          done.append((event->secret ? QStringLiteral("secret ") : QStringLiteral("send ")) + event->text);
          break;
        case LoginReplay::Event::Kind::NeedSecret:
          // For this event the text is the key of the wanted secret, not something to send.
          done.append(QStringLiteral("ask ") + event->text);
          // The answer is given inside the loop, so the next tick() can already send it. Without
          // an answer tick() has to return nothing, or this loop would not end.
          if (answer) replay.supplySecret(*answer);
          break;
        case LoginReplay::Event::Kind::Done:
          done.append(QStringLiteral("done"));
          break;
        case LoginReplay::Event::Kind::Failed:
          done.append(loginFailureText(*event->failure));
          break;
      }
      // last() needs a filled list; the line before the loop sees to that.
      if (shown.last() != replay.progressText()) shown.append(replay.progressText());
    }
  };
  // A tick before the host has said anything, for steps that send without waiting.
  cycle(0);
  for (const Piece& piece : host) {
    // Deadlines up to and including the piece's moment run first, so a text that comes too late
    // finds its step already failed. The deadline is asked for again after each round, and the
    // loop relies on every round moving or clearing it.
    for (std::optional<qint64> due = replay.nextDeadline(); due && *due <= piece.at;
         due = replay.nextDeadline())
      cycle(*due);
    if (piece.text.isNull()) {
      replay.carrierLost();
    } else {
      replay.feed(piece.text, piece.at);
    }
    cycle(piece.at);
  }
  // The host has nothing more to say, so the remaining deadlines run out one after another. A
  // replay that has ended or waits on the user gives no deadline, which ends the loop.
  for (std::optional<qint64> due = replay.nextDeadline(); due; due = replay.nextDeadline()) cycle(*due);
  return {done, shown};
}

// The limit comes before the failure text, in the order of LoginStep's own members. An empty
// waitFor makes a step that sends at once.
LoginStep step(const char* waitFor, const char* send, const char* secretKey = "", int limitMs = 30'000,
               const char* failure = "") {
  return LoginStep{QString::fromUtf8(waitFor), QString::fromUtf8(send), QString::fromUtf8(secretKey), limitMs,
                   QString::fromUtf8(failure)};
}

}  // namespace

// Lets the test table hold the list as a column. The macro has to stand outside a namespace, hence
// its place below the unnamed one.
Q_DECLARE_METATYPE(QList<Piece>)

class TestLoginReplay : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void replays_data() {
    QTest::addColumn<QList<LoginStep>>("steps");
    QTest::addColumn<QList<Piece>>("host");
    QTest::addColumn<QStringList>("done");
    // The last step has a failure text of its own. No refusal texts are passed by replays(), so
    // this text alone accounts for the "Login incorrect" rows here.
    const QList<LoginStep> login{step("login:", "guest"), step("Password:", "", "k"),
                                 step("Main menu >", "m", "", 30'000, "Login incorrect")};
    const QStringList loggedIn{QStringLiteral("send guest"), QStringLiteral("secret hunter2"),
                               QStringLiteral("send m"), QStringLiteral("done")};
    QTest::newRow("one piece each") << login
                                    << QList<Piece>{{100, QStringLiteral("Welcome, caller 7\r\nlogin: ")},
                                                    {900, QStringLiteral("guest\r\nPassword: ")},
                                                    {1500, QStringLiteral("\r\nMain menu > ")}}
                                    << loggedIn;
    // Each prompt is cut in the middle, so the replay has to keep unmatched text from one feed()
    // to the next.
    QTest::newRow("prompts split across reads")
        << login << QList<Piece>{{100, QStringLiteral("log")},           {200, QStringLiteral("in: ")},
                                 {900, QStringLiteral("guest\r\nPass")}, {1000, QStringLiteral("word: ")},
                                 {1500, QStringLiteral("\r\nMain m")},   {1600, QStringLiteral("enu > ")}}
        << loggedIn;
    // A match uses up the text to its end and leaves the rest for the next step, so one feed()
    // gives three sends and the end.
    QTest::newRow("all prompts in one write")
        << login << QList<Piece>{{100, QStringLiteral("login: Password: Main menu > ")}} << loggedIn;
    // "login:" comes at exactly 30'000, the full limit counted from 0, and still counts. The
    // second step's time starts there, so "Password:" at 59'999 has taken 29'999 ms.
    QTest::newRow("prompt just before the limit") << login
                                                  << QList<Piece>{{30'000, QStringLiteral("login: ")},
                                                                  {59'999, QStringLiteral("Password:")},
                                                                  {60'500, QStringLiteral("Main menu >")}}
                                                  << loggedIn;
    QTest::newRow("host that never prompts")
        << login << QList<Piece>{}
        << QStringList{
               QStringLiteral("ログイン 1/3 で止まりました: 「login:」が 30 秒のうちに来ませんでした")};
    // The second step starts when the first is done, at 1000, so its time is up about 46'500 and
    // the prompt at 47'002 is too late. The message tells the 45'500 ms as 46 seconds.
    QTest::newRow("a limit of its own, counted from the step's start")
        << QList<LoginStep>{step("login:", "guest"), step("Password:", "", "k", 45'500)}
        << QList<Piece>{{1000, QStringLiteral("login:")}, {47'002, QStringLiteral("Password:")}}
        << QStringList{
               QStringLiteral("send guest"),
               QStringLiteral("ログイン 2/2 で止まりました: 「Password:」が 46 秒のうちに来ませんでした")};
    QTest::newRow("wrong secret: the failure text ends it")
        << login
        << QList<Piece>{{100, QStringLiteral("login: ")},
                        {900, QStringLiteral("Password: ")},
                        {1500, QStringLiteral("\r\nLogin incorrect\r\nlogin: ")}}
        << QStringList{QStringLiteral("send guest"), QStringLiteral("secret hunter2"),
                       QStringLiteral("ログイン 3/3 で止まりました: 「Main menu >」を待つうちに「Login "
                                      "incorrect」が来ました")};
    // "Main menu >" comes first in the text and finishes the login, so no step is left for the
    // failure text to end.
    QTest::newRow("failure text after the prompt belongs to the next step")
        << login << QList<Piece>{{100, QStringLiteral("login: Password: Main menu > Login incorrect")}}
        << loggedIn;
    QTest::newRow("carrier lost")
        << login << QList<Piece>{{100, QStringLiteral("login: ")}, {900, kCarrierLost}}
        << QStringList{
               QStringLiteral("send guest"),
               QStringLiteral("ログイン 2/3 で止まりました: 「Password:」を待つうちに回線が切れました")};
    // The word ends the replay at once and is named in the message, though the step has no failure
    // text and the carrier was not reported lost.
    QTest::newRow("modem's failure word")
        << login << QList<Piece>{{100, QStringLiteral("\r\nNO CARRIER\r\n")}}
        << QStringList{QStringLiteral(
               "ログイン 1/3 で止まりました: 「login:」を待つうちにモデムが「NO CARRIER」と答えました")};
    // The first step sends an empty line, noted as "send " with nothing after it, before the
    // host's first piece at 100.
    QTest::newRow("empty wait sends at once")
        << QList<LoginStep>{step("", ""), step("Name?", "guest")}
        << QList<Piece>{{100, QStringLiteral("Name?")}}
        << QStringList{QStringLiteral("send "), QStringLiteral("send guest"), QStringLiteral("done")};
  }
  void replays() {
    QFETCH(QList<LoginStep>, steps);
    QFETCH(QList<Piece>, host);
    QFETCH(QStringList, done);
    // The store has the one key these steps use, so no row should ask the user for a secret.
    const auto [did, shown] =
        play(steps, host, {{QStringLiteral("k"), QStringLiteral("hunter2")}}, std::nullopt);
    QCOMPARE(did, done);
  }

  // The login's refusal texts end it at whichever step they come, as soon as
  // they come; after the step's text in the same piece they are the next step's.
  void refusals_data() {
    QTest::addColumn<QList<Piece>>("host");
    QTest::addColumn<QStringList>("done");
    const QStringList refused{QStringLiteral("send guest"), QStringLiteral("secret hunter2"),
                              QStringLiteral("ログイン 3/3 で止まりました: 「Main menu >」を待つうちに、"
                                             "ホストがログインを断る「Login incorrect」が来ました")};
    QTest::newRow("wrong secret") << QList<Piece>{{100, QStringLiteral("login: ")},
                                                  {900, QStringLiteral("Password: ")},
                                                  {1500, QStringLiteral("\r\nLogin incorrect\r\nlogin: ")}}
                                  << refused;
    // Neither piece holds the whole refusal text, so the search has to cover both together.
    QTest::newRow("split across reads") << QList<Piece>{{100, QStringLiteral("login: ")},
                                                        {900, QStringLiteral("Password: ")},
                                                        {1500, QStringLiteral("\r\nLogin inc")},
                                                        {1600, QStringLiteral("orrect\r\n")}}
                                        << refused;
    // The text is found in the middle of a sentence, and the message names just the part that
    // matched.
    QTest::newRow("Japanese, at the first step")
        << QList<Piece>{{100, QStringLiteral("このホストは認証に失敗しました。\r\n")}}
        << QStringList{QStringLiteral("ログイン 1/3 で止まりました: 「login:」を待つうちに、"
                                      "ホストがログインを断る「認証に失敗しました」が来ました")};
    // Text order decides: "login:" is matched first and its line sent, then the refusal ends step
    // 2 rather than step 1.
    QTest::newRow("after the step's text: the next step's")
        << QList<Piece>{{100, QStringLiteral("login: Login incorrect")}}
        << QStringList{QStringLiteral("send guest"),
                       QStringLiteral("ログイン 2/3 で止まりました: 「Password:」を待つうちに、"
                                      "ホストがログインを断る「Login incorrect」が来ました")};
  }
  void refusals() {
    QFETCH(QList<Piece>, host);
    QFETCH(QStringList, done);
    // Unlike the steps in replays(), the last one has no failure text, so the refusal list has to
    // do the work.
    const QList<LoginStep> login{step("login:", "guest"), step("Password:", "", "k"),
                                 step("Main menu >", "m")};
    const auto [did, shown] = play(login, host, {{QStringLiteral("k"), QStringLiteral("hunter2")}},
                                   std::nullopt, usualRefusalTexts());
    QCOMPARE(did, done);
  }

  void progressTexts() {
    const auto [did, shown] = play({step("login:", "guest"), step("Password:", "", "k")},
                                   {{100, QStringLiteral("login: ")}, {200, QStringLiteral("Password: ")}},
                                   {{QStringLiteral("k"), QStringLiteral("hunter2")}}, std::nullopt);
    // The empty text at the end shows that a finished replay has no progress left to tell.
    QCOMPARE(shown, (QStringList{QStringLiteral("ログイン 1/2: 「login:」を待っています"),
                                 QStringLiteral("ログイン 2/2: 「Password:」を待っています"), QString()}));
  }

  // A secret the store does not have is asked for once, before dialling or when its step comes.
  void missingSecret() {
    // k1 is needed by the first and third steps and is missing from the store, while k2 is there.
    const QList<LoginStep> steps{step("a:", "", "k1"), step("b:", "", "k2"), step("c:", "", "k1")};
    const QHash<QString, QString> store{{QStringLiteral("k2"), QStringLiteral("two")}};
    QCOMPARE(missingSecrets(steps,
                            [&store](const QString& key) {
                              return store.contains(key) ? std::optional<QString>(store[key]) : std::nullopt;
                            }),
             QStringList{QStringLiteral("k1")});
    const QList<Piece> host{
        {100, QStringLiteral("a:")}, {200, QStringLiteral("b:")}, {300, QStringLiteral("c:")}};
    // The answer never goes into the store, so the "secret one" of the third step shows that the
    // replay keeps it for the rest of the login.
    QCOMPARE(
        play(steps, host, store, QStringLiteral("one")).first,
        (QStringList{QStringLiteral("ask k1"), QStringLiteral("secret one"), QStringLiteral("secret two"),
                     QStringLiteral("secret one"), QStringLiteral("done")}));
    // Unanswered, the replay waits on the user with no deadline of its own.
    QCOMPARE(play(steps, host, store, std::nullopt).first, QStringList{QStringLiteral("ask k1")});
  }

  // A step the service's login is made of: its status and pause come with its
  // line, a step that sends nothing says so, "未読" is told of the steps whose
  // text held it, and what came after the last step's text is handed on.
  void whatAStepCarries() {
    // Designated members must follow the order in which LoginStep declares them.
    const QList<LoginStep> steps{{.waitFor = QStringLiteral("CONNECT"),
                                  .send = QStringLiteral("@P"),
                                  .limitMs = 60'000,
                                  .status = QStringLiteral("dialled"),
                                  .pauseMs = 3'000},
                                 {.waitFor = QStringLiteral("う"),
                                  .limitMs = 4'000,
                                  .status = QStringLiteral("in"),
                                  .sendsLine = false}};
    LoginReplay replay(
        steps, {}, [](const QString&) { return std::nullopt; }, 0);
    QVERIFY(!replay.tick(0));
    replay.feed(QStringLiteral("CONNECT 9600\r\n未読があります"), 10);
    // Known as soon as the text is fed, before a tick() has matched the step.
    QVERIFY(replay.unreadMail());
    std::optional<LoginReplay::Event> event = replay.tick(10);
    QVERIFY(event && event->kind == LoginReplay::Event::Kind::Send);
    QCOMPARE(event->text, QStringLiteral("@P"));
    QCOMPARE(event->status, QStringLiteral("dialled"));
    // The pause is handed to the receiver of the event: the next step is matched at 20, long
    // before 3'000 ms have gone by, so the replay does not wait it out itself.
    QCOMPARE(event->pauseMs, 3'000);
    QVERIFY(event->line);
    // Moving on to the next step must not forget the mail.
    QVERIFY(replay.unreadMail());
    QCOMPARE(replay.waitingStep()->waitFor, QStringLiteral("う"));
    QVERIFY(!replay.tick(10));
    replay.feed(QStringLiteral("ようこそ"), 20);
    event = replay.tick(20);
    QVERIFY(event && event->kind == LoginReplay::Event::Kind::Send);
    // A step that sends nothing still gives a Send event, so that its status arrives; the receiver
    // has to look at this flag before it writes a line.
    QVERIFY(!event->line);
    QCOMPARE(event->status, QStringLiteral("in"));
    event = replay.tick(20);
    QVERIFY(event && event->kind == LoginReplay::Event::Kind::Done);
    // "う" is the second character of "ようこそ", and what follows it is left for whoever takes over
    // the call.
    QCOMPARE(replay.rest(), QStringLiteral("こそ"));
  }
};

QUORRIN_TEST(TestLoginReplay);
#include "tst_login_replay.moc"
