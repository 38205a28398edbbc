#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

// Every packet to or from a TCP port of this machine's network goes nowhere,
// silently, while it lasts: nftables rules in a table of their own, made by
// root or, for an ordinary user, through sudo without a password.
class Blackhole {
 public:
  // Whether this user may make the rules.
  static bool possible() { return nft({QStringLiteral("list"), QStringLiteral("tables")}); }

  explicit Blackhole(quint16 port) {
    const QString p = QString::number(port);
    ok_ =
        nft({QStringLiteral("add table inet %1").arg(kTable)}) &&
        nft({QStringLiteral("add chain inet %1 out { type filter hook output priority 0 ; }").arg(kTable)}) &&
        nft({QStringLiteral("add rule inet %1 out tcp dport %2 drop").arg(kTable, p)}) &&
        nft({QStringLiteral("add rule inet %1 out tcp sport %2 drop").arg(kTable, p)});
  }
  ~Blackhole() { nft({QStringLiteral("delete table inet %1").arg(kTable)}); }
  Blackhole(const Blackhole&) = delete;
  Blackhole& operator=(const Blackhole&) = delete;

  bool ok() const { return ok_; }

 private:
  static inline const QString kTable = QStringLiteral("quorrin_blackhole");

  static bool nft(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (::geteuid() == 0) {
      process.start(QStringLiteral("nft"), arguments);
    } else {
      process.start(QStringLiteral("sudo"),
                    QStringList{QStringLiteral("-n"), QStringLiteral("nft")} + arguments);
    }
    return process.waitForFinished(20'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  bool ok_ = false;
};
