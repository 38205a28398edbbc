#pragma once

#include <QString>

// A pseudo-terminal for the program to open as its serial device. The tool
// holds the slave side open itself, so the device stays usable while the
// program closes and opens it again, and its settings stay readable.
class PtyPort {
 public:
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool isValid() const { return master_ >= 0 && slave_ >= 0; }
  QString slavePath() const { return slavePath_; }
  // The master side, handed over to whoever serves it.
  int takeMaster();
  // The speed the program set on the device, in bit/s; 0 when unknown.
  int speed() const;
  // Off while the program has set the speed to 0, which is how a program
  // drops DTR on a terminal device.
  bool dataTerminalReady() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  QString slavePath_;
};
