#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

// A TCP port on the loopback address that hands each new connection on as a
// descriptor. While it is not accepting, callers wait in the backlog.
class TcpListener : public QObject {
  Q_OBJECT

 public:
  explicit TcpListener(QObject* parent = nullptr);
  ~TcpListener() override;

  // Port 0 takes a free one. False, with the reason, when the port cannot be had.
  bool listen(quint16 port, QString* error);
  quint16 port() const { return port_; }
  void setAccepting(bool on);

 Q_SIGNALS:
  void accepted(int fd);

 private:
  void onReadable();

  int fd_ = -1;
  quint16 port_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};
