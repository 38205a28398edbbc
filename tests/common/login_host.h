#pragma once

#include "common/virtual_clock.h"
#include "core/emulation/screen_text.h"
#include "terminal/comm.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <algorithm>
#include <utility>

// The password LoginHost takes.
inline const QByteArray kPassword = "s3cret-Pw";

// A host on a loopback port with a login of its own: a greeting that changes
// with every call, "login:" with echo, "Password:" without, then a menu.
class LoginHost : public QObject {
 public:
  explicit LoginHost(VirtualClock& clock) : clock_(clock) {
    server_.listen(QHostAddress::LocalHost);
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, &LoginHost::accept);
  }

  quint16 port() const { return port_; }
  // A call to the port is refused (the caller hears BUSY) until takeCalls().
  void refuseCalls() { server_.close(); }
  bool takeCalls() { return server_.listen(QHostAddress::LocalHost, port_); }
  bool callerGone() const { return !caller_ || caller_->state() == QAbstractSocket::UnconnectedState; }
  void hangUp() {
    if (caller_) caller_->disconnectFromHost();
  }
  // The connection is reset: the caller's end gets an RST, not the end of the stream.
  void reset() {
    if (!caller_) return;
    const linger now{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(static_cast<int>(caller_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    caller_->abort();
  }

  bool prompts = true;                     // false: the greeting and nothing more
  bool dropAtPassword = false;             // hangs up where it would ask for the password
  QByteArray secretPrompt = "Password: ";  // asked with the echo off
  int pieceMs = 0;                         // a prompt goes out two characters at a time, this far apart
  qint64 delayMs = 0;                      // a prompt goes out this long after what leads to it
  QByteArray heard;                        // everything the caller sent
  bool inside = false;                     // the caller chose from the menu
  int calls = 0;

 private:
  enum class Stage { Name, Password, Menu, Inside };

  void accept() {
    caller_ = server_.nextPendingConnection();
    caller_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++calls;
    stage_ = Stage::Name;
    line_.clear();
    connect(caller_, &QTcpSocket::readyRead, this, &LoginHost::read);
    const QByteArray greeting = "\r\nWelcome to the test host, caller " + QByteArray::number(calls) +
                                ". It is 12:0" + QByteArray::number(calls) + ".\r\n";
    if (prompts) {
      say(greeting, "login: ");
    } else {
      caller_->write(greeting);
    }
  }

  // `lead` at once, `prompt` as the host's timing says; each after whatever the host is still sending.
  // With no timing of its own, both go in one write: the prompt comes in the same read as what leads to it.
  void say(const QByteArray& lead, const QByteArray& prompt) {
    if (pieceMs == 0 && delayMs == 0) return put(lead + prompt, 0);
    put(lead, 0);
    if (pieceMs == 0) return put(prompt, delayMs);
    for (qsizetype at = 0; at < prompt.size(); at += 2) put(prompt.mid(at, 2), at == 0 ? delayMs : pieceMs);
  }
  void put(const QByteArray& bytes, qint64 afterMs) {
    const qint64 now = clock_.elapsedMs();
    sendsAt_ = std::max(sendsAt_, now) + afterMs;
    if (sendsAt_ == now) return void(caller_->write(bytes));
    clock_.at(sendsAt_ - now, this, [caller = QPointer<QTcpSocket>(caller_), bytes] {
      if (caller) caller->write(bytes);
    });
  }

  void read() {
    const QByteArray bytes = caller_->readAll();
    heard += bytes;
    for (const char c : bytes) {
      if (c == '\n') continue;
      if (c != '\r') {
        line_ += c;
        if (stage_ != Stage::Password) put(QByteArray(1, c), 0);
        continue;
      }
      const QByteArray line = std::exchange(line_, {});
      switch (stage_) {
        case Stage::Name:
          if (dropAtPassword) return hangUp();
          stage_ = Stage::Password;
          say("\r\n", secretPrompt);
          break;
        case Stage::Password:
          if (line != kPassword) {
            stage_ = Stage::Name;
            say("\r\nLogin incorrect\r\n", "login: ");
            break;
          }
          stage_ = Stage::Menu;
          say("\r\nLast login: call " + QByteArray::number(calls - 1) +
                  "\r\nMain menu\r\n1) News  2) Mail\r\n",
              "Select [1-2]: ");
          break;
        case Stage::Menu:
          if (line == "1") {
            stage_ = Stage::Inside;
            inside = true;
            put("\r\nNo news today.\r\n", 0);
          }
          break;
        case Stage::Inside:
          break;
      }
    }
  }

  VirtualClock& clock_;
  QTcpServer server_;
  quint16 port_ = 0;
  QPointer<QTcpSocket> caller_;
  Stage stage_ = Stage::Name;
  QByteArray line_;
  qint64 sendsAt_ = 0;  // when the last thing the host has to say goes out
};

// Types a line on the screen as the user does, key by key, letting the host
// take each key (`heard`: all the host has read) and answer it; an echoed line
// must be on the cursor's row before Enter goes.
inline bool typeLine(Comm& comm, VirtualClock& clock, const QByteArray& heard, const QString& text,
                     bool echoed) {
  for (const QChar c : text) {
    const qsizetype before = heard.size();
    QTest::keyClicks(comm.view(), QString(c));
    if (!clock.runUntil([&] { return heard.size() > before; }, 10'000)) return false;
    clock.runFor(200);
  }
  if (echoed && !rowText(comm.terminal().screen(), comm.terminal().state().cursorRow()).contains(text))
    return false;
  const qsizetype before = heard.size();
  QTest::keyClick(comm.view(), Qt::Key_Return);
  return clock.runUntil([&] { return heard.size() > before; }, 10'000);
}
