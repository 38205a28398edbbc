#pragma once

#include <QLoggingCategory>

// The line's trace: opening, closing, losing it, its modem lines and byte counts (never the bytes). Quiet
// unless QT_LOGGING_RULES turns "quorrin.line" on.
Q_DECLARE_LOGGING_CATEGORY(lcLine)
