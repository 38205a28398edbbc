#pragma once

#include "core/comm_error.h"
#include "core/emulation/terminal_profile.h"
#include "core/line_settings.h"
#include "core/text_encoding.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One serial line: a real port, a pseudo-terminal or the built-in simulator.
// The component owns exactly one and is the only reader of it.
class Line : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~Line() override = default;

  virtual QString deviceName() const = 0;
  virtual CommResult open(const LineParameters& parameters) = 0;
  // Changes speed and framing of an open line without closing it (closing
  // would drop DTR and with it the call); 380 when the device refuses them.
  virtual CommResult setParameters(const LineParameters& parameters) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;

  virtual void write(const QByteArray& bytes) = 0;
  virtual QByteArray readAll() = 0;
  // Bytes written and not yet gone out: a line that queues what it cannot
  // send at once says how much waits, so progress counts only what has left.
  virtual qint64 waitingToSend() const { return 0; }

  // False for a line that can neither report nor drive the modem's lines (a
  // pseudo-terminal, a virtual modem): clear-to-send then counts as on while
  // open, the carrier follows the modem's "CONNECT" and "NO CARRIER", and a
  // hang-up needs the modem's escape instead of a DTR drop.
  virtual bool hasModemLines() const = 0;
  virtual void setDtr(bool on) = 0;
  virtual void setBreak(bool on) = 0;
  virtual bool clearToSend() const = 0;
  virtual bool carrierDetect() const = 0;
  // The screen's size in characters, for a far end that asks for it (a
  // telnet host); a serial line has no use for it.
  virtual void setWindowSize(int columns, int rows) {
    Q_UNUSED(columns);
    Q_UNUSED(rows);
  }
  // A transfer has the line: read it as fast as the bytes come, not once a
  // screen frame; off again once the screen has it back.
  virtual void setStreaming(bool on) { Q_UNUSED(on); }
  // How the call now up writes its text; code page 932 for every line that
  // cannot tell, and whenever no call is up.
  virtual CallText callText() const { return {}; }
  // The terminal the call now up gets; the service's for every line that
  // cannot tell, and whenever no call is up.
  virtual TerminalProfile terminalProfile() const { return {}; }

 Q_SIGNALS:
  void readyRead();
  void modemLinesChanged();
  // The device went away or failed while open; the line has closed itself.
  void lost(const QString& reason);
  // Something the user should hear of that the modem's result words cannot
  // say (why a call ended or could not be placed); the line stays open.
  void notice(const QString& message);
};

// Makes the line behind a port number (1 = COM1 ...).
using LineFactory = std::function<std::unique_ptr<Line>(int portNumber)>;
