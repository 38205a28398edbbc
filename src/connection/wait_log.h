#pragma once

#include <QLoggingCategory>

// The dialogue's waits: what each waited for and how it ended. Quiet unless QT_LOGGING_RULES turns
// "quorrin.wait" on.
Q_DECLARE_LOGGING_CATEGORY(lcWait)
