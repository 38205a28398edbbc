#include "connection/comm_event_handler.h"

#include "connection/running_capture.h"
#include "terminal/comm.h"

#include <utility>

namespace {

constexpr int kRightButton = 2;
constexpr char16_t kEnq = 0x05;

}  // namespace

CommEventHandler::CommEventHandler(Comm& comm, CommEventTargets targets, QObject* parent)
    : QObject(parent), comm_(comm), targets_(std::move(targets)) {
  connect(&comm_, &Comm::commEvent, this, &CommEventHandler::onCommEvent);
  connect(&comm_, &Comm::mouseButton, this, &CommEventHandler::onMouseButton);
}

void CommEventHandler::onCommEvent() {
  switch (comm_.CommEvent()) {
    case Comm::DataWaiting:
      showReceived();
      break;
    case Comm::ClearToSendChanged:
      targets_.setPanel(2, comm_.ClearToSend() ? QStringLiteral("CS") : QString());
      break;
    case Comm::TransferChanged:
      if (targets_.transferChanged) targets_.transferChanged(comm_.TransferStatus());
      break;
    case Comm::CarrierChanged:
      // A lost carrier only darkens the lamp; hanging up is the user's to do.
      targets_.setPanel(3, comm_.CarrierDetect() ? QStringLiteral("CD") : QString());
      break;
    default:
      break;
  }
}

void CommEventHandler::showReceived() {
  const Comm::Received received = comm_.TakeReceivedRaw();
  if (received.bytes.isEmpty()) return;
  const QString& text = received.text;
  comm_.DisplayText(text);
  if (targets_.transferMode == QStringLiteral("T_RD")) {
    targets_.capturedBytes += received.bytes.size();
    if (capture_) {
      capture_->append(received.bytes);
      capture_->showCount(targets_.capturedBytes);
    }
  }
  const bool transferring =
      targets_.transferMode == QStringLiteral("B_RD") || targets_.transferMode == QStringLiteral("B_SD");
  if (text.contains(QChar(kEnq)) && !transferring && targets_.bplusRequested) targets_.bplusRequested();
}

void CommEventHandler::onMouseButton(int button, int, int, int) {
  if (button == kRightButton) targets_.copySelection();
}
