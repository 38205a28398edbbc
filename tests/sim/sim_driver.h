#pragma once

#include "sim/sim_session.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

// The simulator on virtual time, driven the way the program drives its line:
// send a text, then wait for an answer with a timeout, each wait starting
// with nothing accumulated and taking whatever has arrived by then. Text that
// the far side sends at one instant arrives as one piece, so two answers sent
// together are caught here as the program would catch them.
struct SimDriver {
  SimSession session;
  qint64 now = 0;
  QString transcript;  // everything received, decoded
  QString lastWait;    // what the last wait accumulated
  bool sawUnread = false;

  void send(const QByteArray& bytes) { session.fromDte(bytes, now); }

  // Moves time on to `until`, stopping at each deadline; received text is
  // left waiting unless `take`.
  QString advance(qint64 until, bool take = true) {
    QString got;
    for (;;) {
      if (take) got += receive();
      const std::optional<qint64> next = session.nextDeadline();
      if (!next || *next > until) break;
      now = std::max(now, *next);
      session.tick(now);
      if (*next <= now && session.nextDeadline() == next) ++now;  // a deadline that does not move on
    }
    now = std::max(now, until);
    session.tick(now);
    if (take) got += receive();
    return got;
  }
  QString run(qint64 ms) { return advance(now + ms); }
  // A pause during which the program reads nothing.
  void pause(qint64 ms) { advance(now + ms, false); }

  // The program's WaitFor: "GD", "ER", "BY", "NC", "ND" or "TO".
  QString waitFor(const QString& expected, int seconds) {
    const qint64 end = now + seconds * 1000LL;
    lastWait.clear();
    for (;;) {
      const QString got = receive();
      if (!got.isEmpty()) {
        lastWait += got;
        if (lastWait.contains(QStringLiteral("未読"))) sawUnread = true;
        const std::pair<QString, const char*> tests[] = {{expected, "GD"},
                                                         {QStringLiteral("ERROR"), "ER"},
                                                         {QStringLiteral("BUSY"), "BY"},
                                                         {QStringLiteral("NO CARRIER"), "NC"},
                                                         {QStringLiteral("NO DIAL TONE"), "ND"}};
        for (const auto& [text, code] : tests) {
          if (lastWait.contains(text)) return QString::fromLatin1(code);
        }
        continue;
      }
      const std::optional<qint64> next = session.nextDeadline();
      if (!next || *next > end) {
        now = end;
        return QStringLiteral("TO");
      }
      now = std::max(now, *next);
      session.tick(now);
    }
  }

  QString receive() {
    const QString text = decoder.decode(session.takeToDte());
    transcript += text;
    return text;
  }

  // The codec itself, so that these tests stand apart from the terminal's own decoder.
  QStringDecoder decoder{"windows-31j"};
};

// The program's login, step by step, on a driver that has just been made:
// modem reset, dial, the access network's row, the service's five steps.
// Returns each step's result code; it stops at the first that is not "GD".
inline QStringList logIn(SimDriver& d, int road, const QByteArray& id, const QByteArray& password) {
  QStringList codes;
  const auto step = [&](const QString& expected, int seconds) {
    codes << d.waitFor(expected, seconds);
    return codes.constLast() == QStringLiteral("GD");
  };
  const QString prompt = QStringLiteral(">");
  d.send("ATE1V1\r");
  if (!step(QStringLiteral("OK"), 5)) return codes;
  d.send("ATTD03-5471-000" + QByteArray::number(road) + "\r");
  if (!step(QStringLiteral("CONNECT"), 60)) return codes;
  switch (road) {
    case 2:
      d.pause(3000);
      d.send("@P\r");
      if (!step(QStringLiteral("*"), 8)) return codes;
      d.send("C NIF\r");
      break;
    case 5:
      d.send("C NIF\r");
      break;
    case 7:
      if (!step(QStringLiteral(":"), 8)) return codes;
      d.send("NIFTY\r");
      if (!step(QStringLiteral(":"), 8)) return codes;
      d.send("\r");
      break;
    default:
      if (!step(QStringLiteral("*"), 8)) return codes;
      d.send("C NIF\r");
      break;
  }
  if (!step(prompt, 8)) return codes;
  d.send("SVC\r");
  if (!step(prompt, 4)) return codes;
  d.send(id + "\r");
  if (!step(prompt, 4)) return codes;
  d.send(password + "\r");
  if (!step(QStringLiteral("う"), 4)) return codes;
  step(QStringLiteral("＞"), 7);
  return codes;
}
