#pragma once

#include "terminal/line.h"

// The line to the built-in simulated modem, in process. What the terminal
// writes comes out of written(); what the modem answers goes in through
// deliverToTerminal(). Its modem lines are real ones: clear-to-send follows the
// modem's power, the carrier the modem's connection.
class SimLine : public Line {
  Q_OBJECT

 public:
  explicit SimLine(QObject* parent = nullptr);

  QString deviceName() const override;
  CommResult open(const LineParameters& parameters) override;
  CommResult setParameters(const LineParameters& parameters) override;
  void close() override;
  bool isOpen() const override { return open_; }

  void write(const QByteArray& bytes) override;
  QByteArray readAll() override;

  bool hasModemLines() const override { return true; }
  void setDtr(bool on) override;
  void setBreak(bool on) override;
  bool clearToSend() const override { return open_ && powered_; }
  bool carrierDetect() const override { return open_ && carrier_; }

  bool dtr() const { return dtr_; }
  bool breakOn() const { return break_; }
  const LineParameters& parameters() const { return parameters_; }

  void setModemPowered(bool on);
  void setCarrier(bool on);
  // The modem's bytes, handed to the terminal from the event loop as a serial
  // port would.
  void deliverToTerminal(const QByteArray& bytes);

 Q_SIGNALS:
  void written(const QByteArray& bytes);

 private:
  void deliver();

  bool open_ = false;
  bool powered_ = true;
  bool carrier_ = false;
  bool dtr_ = false;
  bool break_ = false;
  LineParameters parameters_;
  QByteArray pending_;
  bool deliveryQueued_ = false;
};
