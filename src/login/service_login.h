#pragma once

#include "login/login_step.h"

#include <QList>
#include <QString>

struct Settings;

// The service's own login as login steps, run by the same engine as a host's
// recorded login: the modem reset, the dial of the chosen access point, the
// access network's prompts and the service's, each step's wait, limit,
// status text and line as the dialogue has them.
//
// The password is named by kPasswordKey, for the login's lookup to give; it
// is never in a step.
namespace service_login {

inline const QString kPasswordKey = QStringLiteral("service/password");

// From "ATE1V1" to the service's first prompt.
QList<LoginStep> steps(const Settings& settings);
// The unread mail read at once, when the login was told of some and the settings ask for it.
QList<LoginStep> mailSteps();

}  // namespace service_login
