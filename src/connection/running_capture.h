#pragma once

#include <QByteArray>
#include <QtGlobal>

// The text capture that is running while TransferMode is "T_RD", as the comm
// event sees it. The capture window implements it; the comm event counts the
// bytes, so the count survives the window and stays with the main window.
class RunningCapture {
 public:
  virtual ~RunningCapture() = default;

  // Host bytes exactly as the line delivered them, to be written as they are.
  virtual void append(const QByteArray& bytes) = 0;
  // The capture's byte count after the last append.
  virtual void showCount(qint64 bytes) = 0;
};
