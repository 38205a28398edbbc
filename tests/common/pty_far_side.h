#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// A serial port played by a pseudo-terminal whose other side is a real
// program's standard input and output (lrzsz under a shell, as on a host at
// the far end of a modem line). The program under test opens slavePath();
// the far program reads and writes the master, through the kernel's buffers
// and line discipline as a serial device's data goes.
class PtyFarSide {
 public:
  PtyFarSide() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slavePath_ = QFile::decodeName(::ptsname(master_));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [this] { errors += process.readAllStandardError(); });
  }
  ~PtyFarSide() {
    process.kill();
    process.waitForFinished(5000);
    if (master_ >= 0) ::close(master_);
  }
  PtyFarSide(const PtyFarSide&) = delete;
  PtyFarSide& operator=(const PtyFarSide&) = delete;

  bool isValid() const { return master_ >= 0; }
  QString slavePath() const { return slavePath_; }

  // Starts `program` with the master as its standard input and output; the
  // program under test must have the slave open by then.
  void start(const QString& directory, const QString& program, const QStringList& arguments) {
    process.setWorkingDirectory(directory);
    const int fd = master_;
    process.setChildProcessModifier([fd] {
      ::dup2(fd, STDIN_FILENO);
      ::dup2(fd, STDOUT_FILENO);
    });
    process.start(program, arguments);
  }

  QProcess process;
  QByteArray errors;

 private:
  int master_ = -1;
  QString slavePath_;
};
