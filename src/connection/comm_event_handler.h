#pragma once

#include "terminal/comm.h"

#include <QObject>
#include <QString>

#include <functional>

class RunningCapture;

// What the comm event reaches outside the component; the main window owns all of it.
struct CommEventTargets {
  QString& transferMode;                                         // the run-time flag TransferMode
  qint64& capturedBytes;                                         // the running text capture's byte count
  std::function<void(int panel, const QString& text)> setPanel;  // status-bar panels 1 to 3
  std::function<void()> copySelection;                           // the screen copy of M_Copy
  std::function<void()> bplusRequested;  // the host's ENQ while no B Plus transfer runs
  std::function<void(Comm::TransferCode status)> transferChanged;  // the component's TransferStatus changed
};

// The comm event and the screen's mouse-button event of the main window: host
// output onto the screen and into a running text capture, the two line lamps,
// and the right mouse button's copy.
class CommEventHandler : public QObject {
  Q_OBJECT

 public:
  CommEventHandler(Comm& comm, CommEventTargets targets, QObject* parent = nullptr);

  // The capture window while it is open, null otherwise; whoever sets it unsets it before it goes away.
  void setRunningCapture(RunningCapture* capture) { capture_ = capture; }

  void onCommEvent();
  void onMouseButton(int button, int shift, int x, int y);

 private:
  void showReceived();

  Comm& comm_;
  CommEventTargets targets_;
  RunningCapture* capture_ = nullptr;
};
