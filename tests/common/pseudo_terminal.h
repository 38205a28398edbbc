#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

// A pseudo-terminal standing in for a serial device: the program opens the
// slave path, the test plays the modem on the master side.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool isValid() const { return master_ >= 0 && observer_ >= 0; }
  QString slavePath() const { return slavePath_; }

  void send(const QByteArray& bytes);
  // Serves events until the bytes read from the master end with `tail` or the
  // time is up; returns everything read.
  QByteArray readUntil(const QByteArray& tail, int timeoutMs = 5000);
  // What the master holds now, after serving events for a moment.
  QByteArray readAvailable();
  // The device vanishing: the slave side then reads end of file.
  void closeMaster();
  // The slave's settings as the program left them.
  termios slaveSettings() const;

 private:
  int master_ = -1;
  // Opened before the program locks the slave, so its settings stay readable.
  int observer_ = -1;
  QString slavePath_;
};
