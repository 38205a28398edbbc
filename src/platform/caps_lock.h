#pragma once

#include <optional>

// The state of the Caps Lock key, where the window system can tell it
// (an X11 display); nothing elsewhere.
std::optional<bool> capsLockState();
