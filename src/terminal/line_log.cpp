/*
 * Defines the trace's category, which by default passes warnings and above.
 */
#include "terminal/line_log.h"

Q_LOGGING_CATEGORY(lcLine, "quorrin.line", QtWarningMsg)
