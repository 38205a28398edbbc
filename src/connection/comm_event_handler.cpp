#include "connection/comm_event_handler.h"

#include "connection/line_lamps.h"
#include "connection/running_capture.h"
#include "core/run_flags.h"
#include "terminal/comm.h"

#include <utility>

namespace {

constexpr int kRightButton = 2;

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
      showLamp(targets_.setPanel, Lamp::ClearToSend, comm_.ClearToSend());
      break;
    case Comm::TransferChanged:
      if (targets_.transferChanged) targets_.transferChanged(comm_.TransferStatus());
      break;
    case Comm::CarrierChanged:
      // A lost carrier only darkens the lamp; hanging up is the user's to do.
      showLamp(targets_.setPanel, Lamp::CarrierDetect, comm_.CarrierDetect());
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
  if (run_flag::capturing(targets_.transferMode)) {
    targets_.capturedBytes += received.bytes.size();
    if (capture_) {
      capture_->append(received.bytes);
      capture_->showCount(targets_.capturedBytes);
    }
  }
  if (received.bplusAsked && !run_flag::inBPlus(targets_.transferMode) && targets_.bplusRequested)
    targets_.bplusRequested();
}

void CommEventHandler::onMouseButton(int button, int, int, int) {
  if (button == kRightButton) targets_.copySelection();
}
