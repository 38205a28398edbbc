#pragma once

#include "modem/hayes_modem.h"
#include "sim/access_network.h"
#include "sim/host_protocol.h"
#include "sim/text_flood.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <utility>

// Everything on the far side of the terminal's serial line: the modem, the
// telephone network behind it and, while a call is up, the access network
// with the service. Also a line without the modem, which starts as an
// answered call. Fed bytes and time; it keeps no timers and tells its next
// deadline. The knobs are for tests and the tool.
class SimSession {
 public:
  SimSession() = default;

  // No modem: the line is a call already answered by access network `road`,
  // and ends when the far end hangs up (lineDropped()).
  void startWithoutModem(int road, qint64 now);

  void fromDte(const QByteArray& bytes, qint64 now);
  void setDtr(bool on, qint64 now);
  // A break reaches the host (while the modem is in data mode).
  void setBreak(bool on, qint64 now);
  void tick(qint64 now);
  std::optional<qint64> nextDeadline() const;
  QByteArray takeToDte();

  bool clearToSend() const;
  bool carrierDetect() const;
  bool inCall() const;
  bool lineDropped() const { return lineDropped_; }

  // Off, the modem answers nothing and clear-to-send drops; a call stays up.
  void setModemPowered(bool on) { modem_.setPowered(on); }
  // A call comes up at once, as if `road`'s number had been dialled.
  void connectNow(int road, qint64 now);
  // The far end drops the line now.
  void dropCarrier(qint64 now);
  // The access network and the service still listen but send nothing.
  void setHostSilent(bool on) { hostSilent_ = on; }
  // The host sends this many bytes of text, as fast as the line goes, until done or a break.
  void flood(qint64 bytes, qint64 now);
  void setDteSpeed(int bitsPerSecond) { modem_.setDteSpeed(bitsPerSecond); }
  // Where the service finds the protocols for transfer commands, for calls made from now on.
  void setProtocols(HostProtocolFactory protocols) { protocols_ = std::move(protocols); }

 private:
  void apply(const ModemOutput& out, qint64 now);
  void serveFarEnd(qint64 now);
  void toTerminal(const QByteArray& bytes);
  void endCall();

  HayesModem modem_;
  bool withModem_ = true;
  HostProtocolFactory protocols_;
  std::unique_ptr<AccessNetwork> network_;
  TextFlood flood_;
  qint64 floodAt_ = 0;
  bool hostSilent_ = false;
  bool break_ = false;
  bool lineDropped_ = false;
  QByteArray toDte_;
};
