/*
 * Defines the modem's logging category, with warnings as its default threshold.
 */
#include "modem/modem_log.h"

Q_LOGGING_CATEGORY(lcModem, "quorrin.modem", QtWarningMsg)
