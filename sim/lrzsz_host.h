#pragma once

#include "sim/host_protocol.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The service's side of ZMODEM, played by Debian's lrzsz as a Unix host runs
// it: "DOW ALL PROT:ZMO" sends the test library with sz, "UPL PROT:ZMO" takes
// files with rz into a folder of the session's own. The tool's output is
// collected at each tick, a few times a second of the session's clock.
class LrzszHost : public HostProtocol {
 public:
  // `files`: written to the tool's folder first (a download's); none for an upload.
  LrzszHost(const QString& program, const QStringList& arguments,
            const std::vector<std::pair<QString, QByteArray>>& files, HostOutput& out, qint64 now);
  ~LrzszHost() override;

  void feed(const QByteArray& bytes, qint64 now) override;
  void tick(qint64 now) override;
  std::optional<qint64> nextDeadline() const override;
  bool finished() const override;

 private:
  HostOutput& out_;
  QTemporaryDir folder_;
  QProcess process_;
  qint64 lastTick_;
  bool done_ = false;
};

// The ZMODEM commands, and `others` for every other protocol.
HostProtocolFactory lrzszHostProtocols(HostProtocolFactory others);
