#pragma once

#include <QLoggingCategory>

// The settings file's trace: where it was read from and written to, and what went wrong. Quiet unless
// QT_LOGGING_RULES turns "quorrin.settings" on.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
