#pragma once

#include <QString>

// The two settings of the diagnostics monitor. They are kept apart from the
// settings file in "monitor.ini" in the program's directory, which the program
// only reads: the user edits it by hand.
struct MonitorSettings {
  QString codeWord;  // MonitorCodeWord: typed into the one-line window, opens the monitor
  QString userId;    // MonitorUserId: the only user ID the monitor stays open for
  QString problem;   // for the user: why a monitor.ini that is there was not read; empty when it was
};

// Reads monitor.ini in programDir; a missing file, or a key that is missing or
// empty, gives that setting's default ("KWTRA", "QZH46027"). So does a
// monitor.ini that cannot be read (a named pipe, a device, a folder), which is
// then said in `problem`.
MonitorSettings loadMonitorSettings(const QString& programDir);
