#pragma once

#include "core/bplus/actions.h"

#include <QString>

// Why a B Plus transfer failed, in a few words for the status bar.
QString bplusFailureText(bplus::FailCode code);
