#pragma once

#include "modem/hayes_modem.h"
#include "netmodem/phone_book.h"
#include "platform/clock.h"
#include "terminal/line.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTcpSocket;
class TelnetEngine;

// The program's own modem, whose calls go over TCP: the same Hayes modem as
// the simulator's, dialling "host:port", "host" (port 23) or a number of the
// phone book. Connection refused is "BUSY"; a host not found, no answer within
// S7 seconds or an unknown number is "NO CARRIER"; the far end closing drops
// the carrier. Telnet is spoken when the entry says so or the host starts
// negotiating; until then bytes pass as they are. What the terminal sends goes
// out at most at the port's speed unless the entry says "fast".
//
// Its modem lines are its own: clear-to-send is on while the port is open,
// the carrier follows the call, DTR off for a second hangs up.
class NetLine : public Line {
  Q_OBJECT

 public:
  NetLine(Clock& clock, QString phoneBookPath, QObject* parent = nullptr);
  ~NetLine() override;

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
  bool clearToSend() const override { return open_; }
  bool carrierDetect() const override { return open_ && modem_.carrierDetect(); }
  void setWindowSize(int columns, int rows) override;

 private:
  DialPlan plan(const QByteArray& dialString);
  template <typename Step>
  void run(Step step);
  void apply(const ModemOutput& out);
  void placeCall();
  void endCall();
  void onConnected();
  void onSocketError();
  void onReadable();
  void onClosed();
  QByteArray unwrap(const QByteArray& bytes);
  void startTelnet(const QByteArray& first);
  void queueOut(const QByteArray& bytes);
  void sendPaced();
  void toSocket(const QByteArray& data);
  void flushTelnet();
  void deliver();

  Clock& clock_;
  QString phoneBookPath_;
  HayesModem modem_;
  ClockTimer modemTimer_;

  std::optional<NetTarget> target_;
  QPointer<QTcpSocket> socket_;
  bool connected_ = false;
  std::unique_ptr<TelnetEngine> telnet_;
  bool sniffing_ = false;

  QByteArray outgoing_;
  ClockTimer pacer_;
  double credit_ = 0;
  qint64 creditAt_ = 0;

  bool open_ = false;
  bool dtr_ = false;
  bool break_ = false;
  int bytesPerSecond_ = 960;
  int columns_ = 80;
  int rows_ = 25;
  bool lastCts_ = false;
  bool lastDcd_ = false;
  QByteArray pending_;
  bool deliveryQueued_ = false;
};
