#pragma once

#include <QLoggingCategory>

// The modem's trace: the login's modem commands, the modem's command lines (their length) and result words.
// Quiet unless QT_LOGGING_RULES turns "quorrin.modem" on.
Q_DECLARE_LOGGING_CATEGORY(lcModem)
