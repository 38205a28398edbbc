/*
 * Defines the trace's log category, silent below warnings by default.
 */
#include "netmodem/netmodem_log.h"

Q_LOGGING_CATEGORY(lcNetModem, "quorrin.netmodem", QtWarningMsg)
