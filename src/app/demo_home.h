#pragma once

#include <QString>

// The demo's own program directory, outside the source tree and apart from the
// user's real settings; made on first use with settings that reach the
// simulated host. Empty when it cannot be made.
QString prepareDemoHome();
