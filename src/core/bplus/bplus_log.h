#pragma once

#include <QLoggingCategory>

// The B Plus transfers' trace: packet kinds, resends, the outcome and why a transfer failed. Quiet unless
// QT_LOGGING_RULES turns "quorrin.bplus" on.
Q_DECLARE_LOGGING_CATEGORY(lcBPlus)
