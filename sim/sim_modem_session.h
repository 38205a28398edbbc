#pragma once

#include "core/clock.h"
#include "sim/sim_session.h"

#include <QObject>

// Runs a SimSession in real time: one timer honours its next deadline, and
// its time comes from a Clock, so a test clock speeds the whole far side up
// (ringing, prompts, guard times) together with the program.
class SimModemSession : public QObject {
  Q_OBJECT

 public:
  explicit SimModemSession(Clock& clock, QObject* parent = nullptr);

  void startWithoutModem(int road);
  void fromDte(const QByteArray& bytes);
  void setDtr(bool on);
  void setBreak(bool on);
  void setDteSpeed(int bitsPerSecond);
  void setProtocols(HostProtocolFactory protocols);

  bool clearToSend() const { return session_.clearToSend(); }
  bool carrierDetect() const { return session_.carrierDetect(); }
  bool inCall() const { return session_.inCall(); }

  // The knobs (see SimSession).
  void setModemPowered(bool on);
  void connectNow(int road);
  void dropCarrier();
  void setHostSilent(bool on);
  void flood(qint64 bytes);

 Q_SIGNALS:
  void toDte(const QByteArray& bytes);
  // Clear-to-send or the carrier changed.
  void linesChanged();
  void callStarted();
  // A line without a modem was hung up by the far end.
  void lineDropped();

 private:
  template <typename Step>
  void run(Step step);
  void publish();

  Clock& clock_;
  SimSession session_;
  ClockTimer timer_;
  bool cts_ = true;
  bool dcd_ = false;
  bool inCall_ = false;
  bool dropped_ = false;
};
