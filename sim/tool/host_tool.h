#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

struct BPlusHostSetup;
class FdChannel;
class PtyPort;
class QSocketNotifier;
class SimModemSession;
class TelnetEngine;
class TcpListener;

struct HostToolOptions {
  enum class Transport { Pty, Tcp, Stdio };

  Transport transport = Transport::Pty;
  quint16 port = 0;
  bool modem = false;  // TCP: start at the modem rather than at the access network
  int access = 3;      // TCP without the modem: the access network a connection reaches
  bool modemOff = false;
  bool hostSilent = false;
  qint64 floodBytes = 0;              // at each call's start
  std::optional<qint64> dropAfterMs;  // after each call's start
  QString uploadDir;                  // where B Plus uploads are kept; empty: nowhere
  // TCP: speak telnet to the caller.
  bool telnet = false;
};

// quorrin-hostsim: the simulator for another program, one session at a time,
// on a pseudo-terminal (always the modem), a TCP port, or one session on
// standard input and output (as an SSH server's command), its service with
// B Plus. Knobs arrive as lines on standard input: "drop", "flood MB",
// "silent on|off", "power on|off".
class HostTool : public QObject {
  Q_OBJECT

 public:
  HostTool(const HostToolOptions& options, Clock& clock, QObject* parent = nullptr);
  ~HostTool() override;

  // Opens the device or the port; the first line it returns is for standard
  // output (the device path, or the address). Empty, with the reason, on failure.
  QString start(QString* error);
  // One knob line; false for a line that is no knob.
  bool knob(const QByteArray& line);
  void readKnobsFrom(int fd);

 Q_SIGNALS:
  // The pseudo-terminal failed; the tool has nothing left to serve.
  void finished();

 private:
  void onAccepted(int fd);
  // Reading `fd` and writing `writeFd`, the same descriptor when none is given.
  void beginSession(int fd, int writeFd = -1);
  void endSession();
  void onCallStarted();
  void toCaller(QByteArray bytes);
  void fromCaller(QByteArray bytes);
  void onKnobInput();
  void watchDtr();
  bool keepUpload(const QByteArray& name, const QByteArray& data);

  HostToolOptions options_;
  Clock& clock_;
  std::unique_ptr<PtyPort> pty_;
  TcpListener* listener_ = nullptr;
  QPointer<FdChannel> channel_;
  QPointer<SimModemSession> session_;
  std::unique_ptr<TelnetEngine> telnet_;
  ClockTimer dropTimer_{clock_};
  std::shared_ptr<BPlusHostSetup> bplus_;
  QTimer dtrWatch_;
  bool dtr_ = true;
  bool powered_ = true;
  bool silent_ = false;
  int knobFd_ = -1;
  std::unique_ptr<QSocketNotifier> knobNotifier_;
  QByteArray knobText_;
};
