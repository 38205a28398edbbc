#include "sim/service_host.h"

#include "sim/host_output.h"
#include "sim/service_texts.h"

#include <utility>

using service_text::cp932;

namespace {

// How long the host takes to answer a line, and the pause between the
// welcome, the mail notice and the main prompt: each arrives on its own, as
// the terminal waits for them one at a time.
constexpr qint64 kAnswerMs = 300;
constexpr qint64 kLoginStepMs = 2000;
constexpr int kMostRefusals = 3;

struct Account {
  const char* id;
  const char* password;
  bool unreadMail;
};

constexpr Account kAccounts[] = {
    {"ABC01234", "PASS", false},
    {"ABC01235", "PASS", true},
};

const Account* findAccount(const QByteArray& id, const QByteArray& password) {
  for (const Account& a : kAccounts) {
    if (id.toUpper() == a.id && password == a.password) return &a;
  }
  return nullptr;
}

QByteArray serviceCodePrompt() { return cp932("\r\nサービスコード > "); }
QByteArray userIdPrompt() { return cp932("\r\n利用者ＩＤ > "); }
QByteArray mainPrompt() { return cp932("\r\n番号またはコマンド＞"); }
QByteArray mailPrompt() { return cp932("\r\nメール＞"); }

}  // namespace

ServiceHost::ServiceHost(HostOutput& out, HostProtocolFactory protocols)
    : out_(out), protocols_(std::move(protocols)) {}

ServiceHost::~ServiceHost() = default;

void ServiceHost::start(qint64 now) {
  out_.say(now, cp932("\r\n\r\n　　　　ＮＩＦＴＹ－Ｓｅｒｖｅ\r\n") + serviceCodePrompt(), kAnswerMs);
}

bool ServiceHost::hidden() const {
  return state_ == State::Password || state_ == State::OldPassword || state_ == State::NewPassword ||
         state_ == State::NewPasswordAgain;
}

void ServiceHost::feed(const QByteArray& bytes, qint64 now) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (state_ == State::Ended) return;
    if (state_ == State::Transfer) {
      transfer_->feed(bytes.mid(i), now);
      endTransferIfDone(now);
      return;
    }
    QByteArray echo;
    const std::optional<QByteArray> line = typed_.take(bytes.at(i), !hidden(), echo);
    if (!echo.isEmpty()) out_.say(now, echo);
    if (line) answer(*line, now);
  }
}

void ServiceHost::say(qint64 now, const QByteArray& text) { out_.say(now, text, kAnswerMs); }

void ServiceHost::answer(const QByteArray& line, qint64 now) {
  switch (state_) {
    case State::ServiceCode:
      if (line.simplified().toUpper() == "SVC") {
        state_ = State::UserId;
        say(now, userIdPrompt());
      } else {
        say(now, cp932("\r\nサービスコードが違います。\r\n") + serviceCodePrompt());
      }
      return;
    case State::UserId:
      userId_ = line.trimmed();
      state_ = State::Password;
      say(now, cp932("\r\nパスワード > "));
      return;
    case State::Password:
      return logIn(line, now);
    case State::Main:
      return command(line, now);
    case State::MailMenu:
      return mailMenu(line, now);
    case State::OldPassword:
      if (line != password_) return toMain(now, cp932("\r\nパスワードが違います。\r\n"));
      state_ = State::NewPassword;
      return say(now, cp932("\r\n新しいパスワード > "));
    case State::NewPassword:
    case State::NewPasswordAgain:
      return newPassword(line, now);
    case State::Transfer:
    case State::Ended:
      return;
  }
}

// The welcome holds "う" and the mail notice "未読"; a refusal holds neither,
// nor the main prompt's "＞".
void ServiceHost::logIn(const QByteArray& password, qint64 now) {
  const Account* account = findAccount(userId_, password);
  if (!account) {
    const QByteArray refusal = cp932("\r\nＩＤかパスワードが違います。\r\n");
    if (++refusals_ >= kMostRefusals) {
      state_ = State::Ended;
      ending_ = Ending::Refused;
      return say(now, refusal + cp932("接続を終了します。\r\n"));
    }
    state_ = State::UserId;
    return say(now, refusal + userIdPrompt());
  }
  userId_ = account->id;
  password_ = account->password;
  mailAccount_ = account->unreadMail;
  unreadMail_ = account->unreadMail;
  state_ = State::Main;
  out_.say(now, cp932("\r\n\r\n") + userId_ + cp932(" さん、ＮＩＦＴＹ－Ｓｅｒｖｅへようこそ。\r\n"),
           kAnswerMs);
  if (unreadMail_) out_.say(now, cp932("\r\n未読メールが１通あります。\r\n"), kLoginStepMs);
  out_.say(now, mainPrompt(), kLoginStepMs);
}

void ServiceHost::toMain(qint64 now, const QByteArray& text) {
  state_ = State::Main;
  say(now, text + mainPrompt());
}

void ServiceHost::command(const QByteArray& line, qint64 now) {
  using Handler = void (ServiceHost::*)(const QByteArray&, qint64);
  static constexpr std::pair<const char*, Handler> kCommands[] = {
      {"", &ServiceHost::showPrompt},
      {"MAIL", &ServiceHost::openMail},
      {"GO MAIL", &ServiceHost::openMail},
      {"MCHK", &ServiceHost::checkMail},
      {"MEMBER", &ServiceHost::showMember},
      {"PASSWORD", &ServiceHost::askOldPassword},
      {"SET PAG ON", &ServiceHost::setPaging},
      {"SET PAG OFF", &ServiceHost::setPaging},
      {"DOW ALL PROT:NON", &ServiceHost::listMessages},
      {"DOW NEW PROT:NON", &ServiceHost::listMessages},
      {"BYE", &ServiceHost::bye},
  };
  const QByteArray typed = line.simplified();
  const QByteArray upper = typed.toUpper();
  for (const auto& [name, handler] : kCommands) {
    if (upper == name) return (this->*handler)(upper, now);
  }
  if (upper.contains("PROT:")) return startTransfer(upper, now);
  const bool go = upper.startsWith("GO ");
  const QByteArray page = service_text::page(go ? upper.mid(3) : upper);
  if (!page.isEmpty()) return toMain(now, page);
  if (go) {
    return toMain(
        now, cp932("\r\n申し訳ありません。「") + typed.mid(3) + cp932("」というサービスはありません。\r\n"));
  }
  toMain(now, cp932("\r\nコマンドが正しくありません。\r\n"));
}

void ServiceHost::showPrompt(const QByteArray&, qint64 now) { toMain(now, {}); }

void ServiceHost::openMail(const QByteArray&, qint64 now) {
  state_ = State::MailMenu;
  const QByteArray unread = unreadMail_ ? cp932("（未読１通）") : QByteArray();
  say(now, cp932("\r\n【電子メール】\r\n 1.メールを読む") + unread + cp932("\r\n E.終了") + mailPrompt());
}

// At the mail prompt "1" reads the mail and "E" goes back; anything else is
// taken as a command of the main prompt.
void ServiceHost::mailMenu(const QByteArray& line, qint64 now) {
  const QByteArray choice = line.simplified().toUpper();
  if (choice == "1") {
    unreadMail_ = false;
    return say(now, service_text::mail(mailAccount_) + mailPrompt());
  }
  if (choice.isEmpty()) return say(now, mailPrompt());
  state_ = State::Main;
  if (choice == "E") return toMain(now, {});
  command(line, now);
}

void ServiceHost::checkMail(const QByteArray&, qint64 now) {
  toMain(now, unreadMail_ ? cp932("\r\n未読メールが１通あります。\r\n")
                          : cp932("\r\n未読メールはありません。\r\n"));
}

void ServiceHost::showMember(const QByteArray&, qint64 now) {
  toMain(now, cp932("\r\n【会員情報】\r\n ＩＤ　　　：") + userId_ +
                  cp932("\r\n 入会日　　：1996/04/01\r\n コース　　：標準コース\r\n"));
}

void ServiceHost::askOldPassword(const QByteArray&, qint64 now) {
  state_ = State::OldPassword;
  say(now, cp932("\r\n現在のパスワード > "));
}

// The new password holds for the rest of this call only.
void ServiceHost::newPassword(const QByteArray& line, qint64 now) {
  if (state_ == State::NewPassword) {
    if (line.isEmpty()) return toMain(now, cp932("\r\nパスワードは変更しませんでした。\r\n"));
    newPassword_ = line;
    state_ = State::NewPasswordAgain;
    return say(now, cp932("\r\nもう一度 > "));
  }
  if (line != newPassword_)
    return toMain(now, cp932("\r\n入力が一致しません。パスワードは変更しませんでした。\r\n"));
  password_ = std::exchange(newPassword_, {});
  toMain(now, cp932("\r\nパスワードを変更しました。\r\n"));
}

void ServiceHost::setPaging(const QByteArray& command, qint64 now) {
  const QByteArray state = command.endsWith("ON") ? "ON" : "OFF";
  toMain(now, cp932("\r\nページ単位の表示を ") + state + cp932(" にしました。\r\n"));
}

void ServiceHost::listMessages(const QByteArray& command, qint64 now) {
  out_.stream(now, service_text::forumMessages(command.contains("ALL")), kAnswerMs);
  toMain(now, {});
}

void ServiceHost::bye(const QByteArray&, qint64 now) {
  state_ = State::Ended;
  ending_ = Ending::LoggedOff;
  say(now, cp932("\r\nご利用ありがとうございました。\r\n"));
}

void ServiceHost::startTransfer(const QByteArray& command, qint64 now) {
  if (protocols_) transfer_ = protocols_(command, out_, now);
  if (!transfer_) return toMain(now, cp932("\r\nその転送方式はご利用になれません。\r\n"));
  state_ = State::Transfer;
  endTransferIfDone(now);
}

void ServiceHost::endTransferIfDone(qint64 now) {
  if (!transfer_) return;
  if (!transfer_->finished()) {
    // The prompt follows the end the user was told of, though the protocol
    // still has the line for a while.
    if (transfer_->over() && !promptShown_) {
      promptShown_ = true;
      say(now, mainPrompt());
    }
    return;
  }
  const QByteArray unread = transfer_->takeUnread();
  transfer_.reset();
  if (std::exchange(promptShown_, false)) {
    state_ = State::Main;
  } else {
    toMain(now, {});
  }
  if (!unread.isEmpty()) feed(unread, now);
}

void ServiceHost::breakSignal(qint64 now) {
  if (state_ == State::ServiceCode || state_ == State::UserId || state_ == State::Password ||
      state_ == State::Ended) {
    return;
  }
  transfer_.reset();
  promptShown_ = false;
  typed_.clear();
  out_.clear();
  const bool inMail = state_ == State::MailMenu;
  out_.say(now, cp932("\r\n（中断しました）\r\n") + (inMail ? mailPrompt() : mainPrompt()));
  state_ = inMail ? State::MailMenu : State::Main;
}

void ServiceHost::tick(qint64 now) {
  if (!transfer_) return;
  transfer_->tick(now);
  endTransferIfDone(now);
}

std::optional<qint64> ServiceHost::nextDeadline() const {
  return transfer_ ? transfer_->nextDeadline() : std::nullopt;
}
