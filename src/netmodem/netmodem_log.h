#pragma once

#include <QLoggingCategory>

// The network modem's trace: dialling, connecting, telnet, the call's end and its faults. Quiet unless
// QT_LOGGING_RULES turns "quorrin.netmodem" on.
Q_DECLARE_LOGGING_CATEGORY(lcNetModem)
