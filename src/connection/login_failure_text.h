#pragma once

#include "login/login_replay.h"

#include <QString>

// Why a replayed login stopped, as its message says it:
// "ログイン 3/3 で止まりました: 「Main menu >」が 30 秒のうちに来ませんでした".
QString loginFailureText(const LoginFailure& failure);
