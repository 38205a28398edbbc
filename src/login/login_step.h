#pragma once

#include <QString>

// One step of a login the program replays for the user: wait until the host
// shows `waitFor`, then send a line. The line is `send`, or, when `secretKey`
// is set, the secret kept under that key in the desktop's secret store; the
// secret itself is never held here, so it never reaches phonebook.ini.
struct LoginStep {
  static constexpr int kDefaultLimitMs = 30'000;

  QString waitFor;    // empty: send at once
  QString send;       // sent followed by a carriage return
  QString secretKey;  // when set, sent instead of `send`
  int limitMs = kDefaultLimitMs;
  QString failureText;  // when the host shows it first, the login has failed

  bool isSecret() const { return !secretKey.isEmpty(); }
  bool operator==(const LoginStep&) const = default;
};
