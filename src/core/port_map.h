#pragma once

#include <QMap>
#include <QString>

// Which device stands behind each port number of the settings. Unmapped ports
// use the usual serial devices: COM1 = /dev/ttyS0 ... COM4 = /dev/ttyS3. The
// device "sim" is the built-in simulated modem, "net" the program's own modem
// that dials hosts over TCP.
class PortMap {
 public:
  static inline const QString kSimulator = QStringLiteral("sim");
  static inline const QString kNetwork = QStringLiteral("net");

  // "COMn=DEVICE" (n 1 to 4, either letter case); false for anything else.
  bool add(const QString& option);
  void set(int port, const QString& device) { devices_.insert(port, device); }
  QString device(int port) const;

 private:
  QMap<int, QString> devices_;
};
