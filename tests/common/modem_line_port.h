#pragma once

#include <QString>

// A pseudo-terminal that answers the modem-line calls a serial port's driver
// answers (TIOCMGET, TIOCMSET/BIS/BIC, TIOCGICOUNT and TIOCMIWAIT, which waits
// until a line changes or a signal comes), with lines that its owner sets: a
// pseudo-terminal itself refuses them. Qt's serial port and the program's
// serial line reach it through the ioctl that modem_line_port.cpp defines for
// the executable. One at a time.
class ModemLinePort {
 public:
  explicit ModemLinePort(int lines);
  ~ModemLinePort();
  ModemLinePort(const ModemLinePort&) = delete;
  ModemLinePort& operator=(const ModemLinePort&) = delete;

  bool isValid() const { return master_ >= 0; }
  QString slavePath() const { return slavePath_; }
  // The far side: what the program writes to the port is read here, and what is written here it reads.
  int master() const { return master_; }
  // The lines the port reports (TIOCM_CTS, TIOCM_CD...): a change is counted and ends the waits.
  void setLines(int lines);
  // Callers waiting in TIOCMIWAIT now.
  int waiting() const;
  // TIOCMGET calls so far: the reads of the lines.
  int reads() const;

 private:
  int master_ = -1;
  QString slavePath_;
};
