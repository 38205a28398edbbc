#pragma once

#include "modem/telnet_engine.h"
#include "sim/bplus/bplus_host.h"
#include "sim/sim_modem_session.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The simulated service on a loopback TCP port, as a host on the Internet:
// each caller reaches access network `road` at once, with the service's B Plus
// behind it; with `telnet` the host speaks telnet as a telnet server does.
class TcpHost : public QObject {
 public:
  TcpHost(Clock& clock, int road, bool telnet) : clock_(clock), road_(road), telnet_(telnet) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, &TcpHost::accept);
  }

  quint16 port() const { return server_.serverPort(); }
  std::shared_ptr<BPlusHostSetup> bplus = std::make_shared<BPlusHostSetup>();
  int calls = 0;
  QByteArray heard;  // what the callers sent, past the host's telnet
  bool callerGone() const { return !caller_ || caller_->state() == QAbstractSocket::UnconnectedState; }
  // Bytes on the wire as they are, past the host's telnet: a host that breaks the protocol.
  void sendRaw(const QByteArray& bytes) {
    if (caller_) caller_->write(bytes);
  }

 private:
  void accept() {
    caller_ = server_.nextPendingConnection();
    // The far side's small writes go at once, as a modem's characters do, on any clock.
    caller_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++calls;
    engine_ = telnet_ ? std::make_unique<TelnetEngine>(TelnetEngine::Role::Server) : nullptr;
    auto* session = new SimModemSession(clock_, caller_);
    session->setProtocols(bplusHostProtocols(bplus));
    connect(session, &SimModemSession::toDte, this, [this](const QByteArray& bytes) {
      if (!engine_) return void(caller_->write(bytes));
      engine_->send(bytes);
      caller_->write(engine_->takeToPeer());
    });
    connect(caller_, &QTcpSocket::readyRead, session, [this, session] {
      QByteArray bytes = caller_->readAll();
      if (engine_) {
        engine_->fromPeer(bytes);
        caller_->write(engine_->takeToPeer());
        bytes = engine_->takeData();
      }
      heard += bytes;
      session->fromDte(bytes);
    });
    if (engine_) {
      engine_->start();
      caller_->write(engine_->takeToPeer());
    }
    session->startWithoutModem(road_);
  }

  Clock& clock_;
  int road_;
  bool telnet_;
  QTcpServer server_;
  QPointer<QTcpSocket> caller_;
  std::unique_ptr<TelnetEngine> engine_;
};
