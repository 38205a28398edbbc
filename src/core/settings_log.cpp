/*
 * Defines the settings log category, passing warnings and worse by default.
 */
#include "core/settings_log.h"

Q_LOGGING_CATEGORY(lcSettings, "quorrin.settings", QtWarningMsg)
