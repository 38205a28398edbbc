#pragma once

#include "core/queued_line.h"
#include "sim/bplus/bplus_host.h"
#include "sim/sim_modem_session.h"

#include <memory>

class Clock;

// The line to the built-in simulated modem, in process: behind it the modem,
// the telephone network, the access networks and the service (see
// SimSession). Its modem lines are real ones: DTR reaches the modem (off for
// a second hangs up), a break reaches the host, clear-to-send follows the
// modem's power and the carrier its call. Closing the port drops DTR, as a
// serial port does; the modem keeps its settings, as an external one would.
//
// Its time comes from the Clock it is given (the system's at normal speed by
// default), so a test clock runs the far side as fast as the program.
class SimLine : public QueuedLine {
  Q_OBJECT

 public:
  explicit SimLine(QObject* parent = nullptr);
  explicit SimLine(Clock& clock, QObject* parent = nullptr);
  ~SimLine() override;

  QString deviceName() const override;
  CommResult setParameters(const LineParameters& parameters) override;

  void write(const QByteArray& bytes) override;

  bool hasModemLines() const override { return true; }
  void setDtr(bool on) override;
  void setBreak(bool on) override;
  bool clearToSend() const override { return isOpen() && farSide_.clearToSend(); }
  bool carrierDetect() const override { return isOpen() && farSide_.carrierDetect(); }

  bool dtr() const { return dtr_; }
  bool breakOn() const { return break_; }
  const LineParameters& parameters() const { return parameters_; }

  // --- knobs for tests ---
  // The modem's power switch: off, clear-to-send drops and the modem answers
  // nothing (for starting with the modem off); a call that is up stays up.
  void setModemPowered(bool on);
  // On: a call to FENICS-ROAD3 comes up at once, without dialling. Off: the
  // far end drops the line now, and the modem says "NO CARRIER".
  void setCarrier(bool on);
  // The host goes silent: it still listens, but sends nothing.
  void setHostSilent(bool on);
  // The host pours out this many megabytes of text as fast as it can.
  void flood(int megabytes);
  // The far side itself, for the knobs above and the transfer protocols.
  SimModemSession& farSide() { return farSide_; }
  // The service's B Plus host: its knobs, and the uploads it received.
  BPlusHostSetup& bplusHost() { return *bplus_; }

  // Bytes handed to the terminal as if the modem had sent them, from the
  // event loop as a serial port hands them on.
  void deliverToTerminal(const QByteArray& bytes);

 Q_SIGNALS:
  // Everything the terminal writes, as it goes to the modem.
  void written(const QByteArray& bytes);

 private:
  SimLine(std::unique_ptr<Clock> ownClock, Clock* clock, QObject* parent);
  void onLinesChanged();

  std::unique_ptr<Clock> ownClock_;
  SimModemSession farSide_;
  std::shared_ptr<BPlusHostSetup> bplus_ = std::make_shared<BPlusHostSetup>();
  bool dtr_ = false;
  bool break_ = false;
  LineParameters parameters_;
};
