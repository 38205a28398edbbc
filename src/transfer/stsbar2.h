#pragma once

#include "connection/running_capture.h"

#include <QDialog>
#include <QString>

#include <functional>

class Comm;
class Dialogs;
class QIODevice;
class QLabel;

// What a text capture reaches outside itself; the main window owns all of it.
struct TextCaptureParts {
  Comm& comm;
  Dialogs& dialogs;
  QString& transferMode;  // the run-time flag TransferMode
  qint64& capturedBytes;  // counted by the comm event while TransferMode is "T_RD"
  std::function<void(RunningCapture*)> setRunningCapture;  // the comm event's capture
  QString logFolder;                                       // holds the temporary capture file
  QString downFolder;                                      // where the save dialog starts
  QWidget* parent;
};

// Text capture (無手順受信): everything the host sends while the capture
// window is open goes into a temporary file, which the user names when the
// window closes.
void runTextCapture(const TextCaptureParts& parts);

// The capture window: the running count, and the keyboard sent on to the host
// so the user can keep answering it while the capture runs.
class Stsbar2 : public QDialog, public RunningCapture {
  Q_OBJECT

 public:
  // `file` is open for writing and outlives the window's capture.
  Stsbar2(Comm& comm, QIODevice& file, QWidget* parent = nullptr);

  void append(const QByteArray& bytes) override;
  void showCount(qint64 bytes) override;
  // Some captured text could not be written to the file.
  bool writeFailed() const { return writeFailed_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;

 private:
  Comm& comm_;
  QIODevice& file_;
  bool writeFailed_ = false;
  QLabel* count_ = nullptr;
};
