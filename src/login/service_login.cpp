/*
 * Builds the service's login as a list of steps: reset the modem, dial, get through the access
 * network, then answer the service's prompts. steps() joins these parts in the order of the
 * dialogue, each step waiting for what the lines before it bring. The settings are read while the
 * list is built, so a later change to them needs a new list.
 */
#include "login/service_login.h"

#include "core/settings.h"

#include <array>

namespace service_login {

namespace {

struct PhoneOf {
  const char* key;
  QString Settings::*number;
};

const std::array<PhoneOf, 5> kPhones{{
    {"FENICS-LOAD2", &Settings::PhoneRoad2},
    {"FENICS-LOAD3", &Settings::PhoneRoad3},
    {"FENICS-LOAD4", &Settings::PhoneRoad4},
    {"FENICS-LOAD5", &Settings::PhoneRoad5},
    {"FENICS-LOAD7", &Settings::PhoneRoad7},
}};

// An access point that is not in the table gives an empty number.
QString numberOf(const Settings& s) {
  for (const PhoneOf& phone : kPhones)
    if (s.AccessPoint == QString::fromUtf8(phone.key)) return s.*phone.number;
  return {};
}

// The dial command, or none for a dial type the modem has no command for.
LoginStep dialStep(const Settings& s) {
  LoginStep dial{.waitFor = QStringLiteral("OK"),
                 .limitMs = 5'000,
                 .status = QStringLiteral("ダイヤル中  (%1/%2)").arg(s.AccessPoint, numberOf(s))};
  if (s.DialType == QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ")) {
    dial.send = QStringLiteral("ATTD") + numberOf(s);
  } else if (s.DialType == QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ")) {
    dial.send = QStringLiteral("ATPD") + numberOf(s);
  } else {
    // The step still waits for the modem's OK, but no dial command follows it.
    dial.sendsLine = false;
  }
  return dial;
}

// From the modem's CONNECT to the service's first prompt, by access point.
QList<LoginStep> accessNetwork(const QString& key) {
  const QString cNif = QStringLiteral("C NIF");
  const QString cNifStatus = QStringLiteral("C NIFを送信");
  // Sends nothing, as the network speaks first. The limit is long because this wait spans the
  // dialling and the far end's answer.
  const LoginStep connect{.waitFor = QStringLiteral("CONNECT"), .limitMs = 60'000, .sendsLine = false};
  if (key == QStringLiteral("FENICS-LOAD7")) {
    // The second ":" is answered with an empty `send`: sendsLine stays true, so a bare carriage
    // return goes out.
    return {connect,
            {.waitFor = QStringLiteral(":"),
             .send = QStringLiteral("NIFTY"),
             .limitMs = 8'000,
             .status = QStringLiteral("NIFTYを送信")},
            {.waitFor = QStringLiteral(":"), .limitMs = 8'000, .status = QStringLiteral("Enterを送信")}};
  }
  // No prompt is awaited here: the line goes as soon as CONNECT is seen.
  if (key == QStringLiteral("FENICS-LOAD5")) {
    return {{.waitFor = QStringLiteral("CONNECT"), .send = cNif, .limitMs = 60'000, .status = cNifStatus}};
  }
  const LoginStep prompt{
      .waitFor = QStringLiteral("*"), .send = cNif, .limitMs = 8'000, .status = cNifStatus};
  if (key == QStringLiteral("FENICS-LOAD2")) {
    // The network says nothing until asked, and takes the question only a moment after the call is up.
    return {{.waitFor = QStringLiteral("CONNECT"),
             .send = QStringLiteral("@P"),
             .limitMs = 60'000,
             .pauseMs = 3'000},
            prompt};
  }
  // FENICS-LOAD3, FENICS-LOAD4 and any key not handled above.
  return {connect, prompt};
}

}  // namespace

QList<LoginStep> steps(const Settings& s) {
  // V1 makes the modem answer in words, which the waits for "OK" and "CONNECT" need. ModemInit
  // follows on the same line, so a V0 in it would undo that.
  QList<LoginStep> login{{.waitFor = QString(),
                          .send = QStringLiteral("ATE1V1") + s.ModemInit,
                          .status = QStringLiteral("ｺﾏﾝﾄﾞ送信中..")},
                         dialStep(s)};
  login += accessNetwork(s.AccessPoint);
  // The first three waits are for the half-width ">", the last for the full-width "＞"; they are
  // different characters and do not match each other. The last two steps send nothing: they only
  // see that the password was taken and the service's prompt came.
  login += QList<LoginStep>{{.waitFor = QStringLiteral(">"),
                             .send = QStringLiteral("SVC"),
                             .limitMs = 8'000,
                             .status = QStringLiteral("SVCを送信")},
                            {.waitFor = QStringLiteral(">"),
                             .send = s.UserId,
                             .limitMs = 4'000,
                             .status = QStringLiteral("IDを送信")},
                            {.waitFor = QStringLiteral(">"),
                             .secretKey = kPasswordKey,
                             .limitMs = 4'000,
                             .status = QStringLiteral("ﾊﾟｽﾜｰﾄﾞを送信")},
                            {.waitFor = QStringLiteral("う"),
                             .limitMs = 4'000,
                             .status = QStringLiteral("User-ID & Password OK"),
                             .sendsLine = false},
                            {.waitFor = QStringLiteral("＞"),
                             .limitMs = 7'000,
                             .status = QStringLiteral("Enjoy NIFTY SERVE"),
                             .sendsLine = false}};
  return login;
}

// The first line goes without a wait, so the service's prompt must already be up, as it is after
// the last of steps().
QList<LoginStep> mailSteps() {
  return {{.waitFor = QString(), .send = QStringLiteral("MAIL")},
          {.waitFor = QStringLiteral("＞"), .send = QStringLiteral("1"), .limitMs = 3'000}};
}

}  // namespace service_login
