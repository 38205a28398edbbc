#pragma once

#include "common/virtual_clock.h"
#include "connection/comm_event_handler.h"
#include "core/emulation/screen_text.h"
#include "netmodem/net_line.h"
#include "terminal/comm.h"

#include <QTemporaryDir>

#include <memory>

// The terminal on the network modem, with the main window's comm event: what
// comes in is shown, and whoever watches the call sees it taken.
struct NetCall {
  VirtualClock& clock;
  QTemporaryDir dir;
  Comm comm{
      [this](int) { return std::make_unique<NetLine>(clock, dir.filePath(QStringLiteral("phonebook.ini"))); },
      clock};
  QString transferMode;
  qint64 captured = 0;
  CommEventHandler events{comm, {transferMode, captured, [](int, const QString&) {}, {}, {}, {}}};

  // The handler is connected to the comm event by its own constructor.
  explicit NetCall(VirtualClock& c) : clock(c) { comm.setReceiveNotify(true); }
  // Dials `target` as the user types it after ATDT; true once the carrier is up.
  bool dial(const QString& target) {
    if (comm.OpenPort()) return false;
    comm.SendText(QStringLiteral("ATDT%1\r").arg(target));
    return clock.runUntil([this] { return comm.CarrierDetect(); }, 60'000);
  }
  bool dial(quint16 localPort) { return dial(QStringLiteral("127.0.0.1:%1").arg(localPort)); }
  QString cursorLine() const {
    return rowText(comm.terminal().screen(), comm.terminal().state().cursorRow());
  }
};
