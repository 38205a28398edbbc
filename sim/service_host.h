#pragma once

#include "sim/host_protocol.h"
#include "sim/typed_line.h"

#include <QByteArray>

#include <memory>
#include <optional>

class HostOutput;

// The simulated online service behind the access network: the login
// dialogue (service code "SVC", user ID, password), the main prompt "＞" and
// its commands, and BYE. Accounts:
//   ABC01234 / PASS   no unread mail
//   ABC01235 / PASS   unread mail
// Any other pair is refused; the third refusal ends the call. Text typed is
// echoed except passwords, commands are read in any letter case, and every
// text is code page 932. Fed bytes and time; its output goes to `out`.
class ServiceHost {
 public:
  enum class Ending { None, LoggedOff, Refused };

  ServiceHost(HostOutput& out, HostProtocolFactory protocols);
  ~ServiceHost();

  void start(qint64 now);
  void feed(const QByteArray& bytes, qint64 now);
  // Stops what is being sent (a listing, a transfer) and shows the prompt again.
  void breakSignal(qint64 now);
  void tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  Ending ending() const { return ending_; }

 private:
  enum class State {
    ServiceCode,
    UserId,
    Password,
    Main,
    MailMenu,
    OldPassword,
    NewPassword,
    NewPasswordAgain,
    Transfer,
    Ended
  };

  bool hidden() const;
  void answer(const QByteArray& line, qint64 now);
  void logIn(const QByteArray& password, qint64 now);
  void command(const QByteArray& line, qint64 now);
  void mailMenu(const QByteArray& line, qint64 now);
  void newPassword(const QByteArray& line, qint64 now);
  void startTransfer(const QByteArray& command, qint64 now);
  void endTransferIfDone(qint64 now);
  void toMain(qint64 now, const QByteArray& text);
  void say(qint64 now, const QByteArray& text);

  // The service's commands at the main prompt, in capitals with single blanks.
  void openMail(const QByteArray& command, qint64 now);
  void checkMail(const QByteArray& command, qint64 now);
  void showMember(const QByteArray& command, qint64 now);
  void askOldPassword(const QByteArray& command, qint64 now);
  void setPaging(const QByteArray& command, qint64 now);
  void listMessages(const QByteArray& command, qint64 now);
  void bye(const QByteArray& command, qint64 now);
  void showPrompt(const QByteArray& command, qint64 now);

  HostOutput& out_;
  HostProtocolFactory protocols_;
  TypedLine typed_;
  State state_ = State::ServiceCode;
  Ending ending_ = Ending::None;
  int refusals_ = 0;
  QByteArray userId_;
  QByteArray password_;
  bool mailAccount_ = false;
  bool unreadMail_ = false;
  QByteArray newPassword_;
  std::unique_ptr<HostProtocol> transfer_;
  bool promptShown_ = false;  // while the transfer that is over still has the line
};
