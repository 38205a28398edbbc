#include "core/bplus/bplus_log.h"

Q_LOGGING_CATEGORY(lcBPlus, "quorrin.bplus", QtWarningMsg)
