#include "sim/lrzsz_host.h"

#include "sim/bplus/test_library.h"
#include "sim/host_output.h"

#include <QFile>

#include <utility>

namespace {

constexpr qint64 kPollMs = 20;
constexpr int kQuitWaitMs = 2000;

}  // namespace

LrzszHost::LrzszHost(const QString& program, const QStringList& arguments,
                     const std::vector<std::pair<QString, QByteArray>>& files, HostOutput& out, qint64 now)
    : out_(out), lastTick_(now) {
  for (const auto& [name, data] : files) {
    QFile file(folder_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
      out_.say(now, QByteArray("\r\n") + QFile::encodeName(name) + " cannot be written\r\n");
      done_ = true;
      return;
    }
  }
  process_.setWorkingDirectory(folder_.path());
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.start(program, arguments);
  if (!process_.waitForStarted()) {
    out_.say(now, QByteArray("\r\n") + program.toLatin1() + ": not found (install lrzsz)\r\n");
    done_ = true;
  }
}

LrzszHost::~LrzszHost() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(kQuitWaitMs);
}

void LrzszHost::feed(const QByteArray& bytes, qint64 now) {
  if (!done_) process_.write(bytes);
  tick(now);
}

void LrzszHost::tick(qint64 now) {
  lastTick_ = now;
  if (done_) return;
  process_.waitForReadyRead(0);
  const QByteArray output = process_.readAllStandardOutput();
  if (!output.isEmpty()) out_.say(now, output);
  if (process_.state() == QProcess::NotRunning) done_ = true;
}

std::optional<qint64> LrzszHost::nextDeadline() const {
  if (done_) return std::nullopt;
  return lastTick_ + kPollMs;
}

bool LrzszHost::finished() const { return done_; }

HostProtocolFactory lrzszHostProtocols(HostProtocolFactory others) {
  return [others = std::move(others)](const QByteArray& command, HostOutput& out,
                                      qint64 now) -> std::unique_ptr<HostProtocol> {
    if (command == "DOW ALL PROT:ZMO") {
      std::vector<std::pair<QString, QByteArray>> files;
      QStringList arguments{QStringLiteral("--binary"), QStringLiteral("--")};
      for (const LibraryFile& file : testLibrary()) {
        const QString name = QString::fromLatin1(file.name);
        files.emplace_back(name, file.data);
        arguments << name;
      }
      return std::make_unique<LrzszHost>(QStringLiteral("sz"), arguments, files, out, now);
    }
    if (command == "UPL PROT:ZMO")
      return std::make_unique<LrzszHost>(QStringLiteral("rz"), QStringList{QStringLiteral("--binary")},
                                         std::vector<std::pair<QString, QByteArray>>{}, out, now);
    return others ? others(command, out, now) : nullptr;
  };
}
