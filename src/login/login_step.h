#pragma once

#include <QString>

// One step of a login the program runs: wait until the host (or the modem)
// shows `waitFor`, then send a line. The line is `send`, or, when `secretKey`
// is set, the secret the login's lookup gives for that key (a host's: the
// desktop's secret store; the service's: its password); the secret itself is
// never held here, so it never reaches phonebook.ini. The service's own login
// is made of such steps too, with what its window shows and a pause an access
// network asks for; a host's recorded steps leave those empty.
struct LoginStep {
  static constexpr int kDefaultLimitMs = 30'000;

  QString waitFor{};    // empty: send at once
  QString send{};       // sent followed by a carriage return
  QString secretKey{};  // when set, sent instead of `send`
  int limitMs = kDefaultLimitMs;
  QString failureText{};  // when the host shows it first, the login has failed
  // Shown as the window's status once `waitFor` has come; empty: as it was.
  QString status{};
  // A pause that holds everything, after `waitFor` and before the line.
  int pauseMs = 0;
  // False: nothing at all is sent after `waitFor`, not even a line end.
  bool sendsLine = true;

  bool isSecret() const { return !secretKey.isEmpty(); }
  bool operator==(const LoginStep&) const = default;
};
