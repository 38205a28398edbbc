#include "connection/wait_log.h"

Q_LOGGING_CATEGORY(lcWait, "quorrin.wait", QtWarningMsg)
