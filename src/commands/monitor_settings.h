#pragma once

#include <QString>

// The two settings of the diagnostics monitor. They are kept apart from the
// settings file in "monitor.ini" in the program's directory, which the program
// only reads: the user edits it by hand.
struct MonitorSettings {
  QString codeWord;  // MonitorCodeWord: typed into the one-line window, opens the monitor
  QString userId;    // MonitorUserId: the only user ID the monitor stays open for
};

// Reads monitor.ini in programDir; a missing file, or a key that is missing or
// empty, gives that setting's default ("KWTRA", "QZH46027").
MonitorSettings loadMonitorSettings(const QString& programDir);
