#pragma once

#include "connection/call_session.h"
#include "core/clock.h"
#include "core/reconnect_backoff.h"
#include "login/directory.h"

#include <QObject>
#include <QString>

#include <functional>

// What the window shows of a reconnection, beside the progress area: a text
// and the buttons it offers. No text: nothing is shown.
struct ReconnectView {
  QString text;
  bool offerCall = false;  // "かけ直す": the user is asked
  QString dismiss;         // "中止" while calls are made, "閉じる" for a question; empty: none
};

// What a reconnection reaches outside it.
struct ReconnectParts {
  Clock& clock;
  // Dials the entry and runs its recorded login, as the directory does;
  // false when no dial went out (a box has told the user why).
  std::function<bool(const DirectoryEntry&)> dial;
  // Stops a dial under way, as a key typed at the modem does.
  std::function<void()> stopDial;
  std::function<void(const ReconnectView&)> show;
  std::function<void(const QString& text)> setStatus;
  // For a screen reader: the question, the give-up.
  std::function<void(const QString& text)> announce;
};

// After a directory entry's line went by itself: nothing, a question in a bar
// the window keeps working beside, or calls by themselves on ReconnectBackoff's
// times with a countdown, as the entry says (DirectoryEntry::reconnect). Each
// call is the entry's as the directory dials it, its recorded login included.
//
// Never retried: the user's hang-up, the 中止, a call the user makes meanwhile,
// a dial the user takes over, and a line that went after the login failed at
// a step (the login's own message names the step). A host that answers BUSY
// counts as a try.
class Reconnection : public QObject {
  Q_OBJECT

 public:
  Reconnection(ReconnectParts parts, QObject* parent = nullptr);

  // A call begins; one this does not make ends the reconnection.
  void callStarted();
  void callConnected();
  void callEnded(const CallSession& call, CallSession::End how);
  // The user's hang-up, "中止" or "閉じる".
  void stop();
  // "かけ直す".
  void callNow();
  // Why the line went or a try failed, in the line's words: while a
  // reconnection is under way it is shown in the bar rather than in a box
  // that would stop the window; true when it was taken.
  bool takeNotice(const QString& text);

  bool active() const { return mode_ != Mode::None; }

 private:
  enum class Mode { None, Ask, Automatic };

  void ask(const QString& why);
  // What the bar says happened last: the line's own words when it gave some.
  QString lastWords(const QString& ours) const { return why_.isEmpty() ? ours : why_; }
  void countDown();
  void dialNow();
  void tried(CallSession::End how);
  void end();
  QString tryCount() const;

  ReconnectParts p_;
  Mode mode_ = Mode::None;
  DirectoryEntry entry_;
  ReconnectBackoff backoff_;
  ClockTimer timer_;
  bool dialling_ = false;
  QString why_;
};
