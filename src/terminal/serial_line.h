#pragma once

#include "core/line.h"
#include "core/modem_words.h"
#include "terminal/modem_line_watch.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// A serial device: a real port, a USB adapter or a pseudo-terminal.
//
// A pseudo-terminal (or a virtual modem behind one) has no modem lines: then
// clear-to-send counts as on while the port is open, the carrier follows the
// modem's result words in the received text, down to the "OK" that answers
// our own hang-up command. Real modem lines are waited for in the kernel, on a
// thread of their own; a driver that cannot wait for them has them polled.
//
// While bytes keep coming the line is read at most once in the screen's frame
// time, whatever the device hands over, so a stream costs a wake-up per frame
// and not one per handful of bytes. Received bytes and failures are handed on
// from the event loop, never from inside the read's own notification, so
// whoever handles them may close the line or wait in a nested event loop.
class SerialLine final : public Line {
  Q_OBJECT

 public:
  explicit SerialLine(const QString& devicePath, QObject* parent = nullptr);
  ~SerialLine() override;

  QString deviceName() const override { return devicePath_; }
  CommResult open(const LineParameters& parameters) override;
  CommResult setParameters(const LineParameters& parameters) override;
  void close() override;
  bool isOpen() const override { return open_; }

  void write(const QByteArray& bytes) override;
  QByteArray readAll() override;
  // The port's own buffer and the driver's output queue.
  qint64 waitingToSend() const override;

  bool hasModemLines() const override { return hasModemLines_; }
  void setDtr(bool on) override;
  void setBreak(bool on) override;
  bool clearToSend() const override;
  bool carrierDetect() const override;
  void setStreaming(bool on) override;

 private:
  CommResult openError(const QString& canonical) const;
  CommResult readSideError(int error) const;
  void closeReadSide();
  bool applyParameters(const LineParameters& parameters);
  bool probeModemLines();
  void onReadable();
  void readAgain();
  void queueDelivery();
  void deliver();
  void pollModemLines();
  void onPortError(QSerialPort::SerialPortError error);
  void markLost(const QString& reason);
  void reportLost();

  QString devicePath_;
  // Opened for writing, setting and the modem lines; reading has a file of its own.
  QSerialPort port_;
  int readFd_ = -1;
  std::unique_ptr<QSocketNotifier> readable_;
  QTimer readPause_;
  ModemLineWatch lineWatch_;
  QTimer pollTimer_;
  QTimer delivery_;
  bool open_ = false;
  bool hasModemLines_ = false;
  bool cts_ = false;
  bool dcd_ = false;
  QByteArray pending_;
  // What waits for the component has reached kMostPending: the driver is not read until it is taken.
  bool full_ = false;
  bool streaming_ = false;
  bool linesChanged_ = false;
  WordCarrier words_;
  bool lostQueued_ = false;
  QString lostReason_;
};
