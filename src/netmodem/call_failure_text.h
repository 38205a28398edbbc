#pragma once

#include "netmodem/call_failure.h"

#include <QString>

// What the user is told of `failure` in a call to `host` on `port`; empty when
// the modem's result word says all there is (the engaged tone of a refusal).
QString callFailureText(const CallFailure& failure, const QString& host, quint16 port);
