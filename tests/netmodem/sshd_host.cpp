/*
 * Starts a private sshd for a test and reports on the connections it serves. The constructor makes
 * the keys, writes authorized_keys and sshd_config into the temporary folder, starts the server
 * and waits until its port accepts a connection; a step that fails leaves its reason in problem_
 * and ends the construction. The queries afterwards read /proc afresh on each call: port_ leads to
 * socket inodes, those to the processes holding them, and those to their descendants. The
 * destructor stops the server before the folder goes.
 */
#include "netmodem/sshd_host.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");
// Real processes keep real time: limits generous for a loaded machine.
constexpr int kProcessMs = 30'000;
constexpr int kStartMs = 20'000;

QString userName() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The kernel picks the port; the probe stops listening on return, which leaves the number for sshd
// to bind. 0 means that listening failed.
quint16 freePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The effective group is checked by itself because getgroups need not list it. The first getgroups
// call asks for the count alone, the second fills the list.
bool inGroup(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  return count > 0 && ::getgroups(count, groups.data()) == count &&
         std::find(groups.begin(), groups.end(), group) != groups.end();
}

// sshd run by an ordinary user hands the session's pseudo-terminal to the
// group tty and ends the session when it may not. A desktop's /dev/pts makes
// new terminals that group already (gid=5); some containers mount it without.
QString whyNoTerminals() {
  // Root may give a terminal to any group, so the check is for ordinary users.
  if (::geteuid() == 0) return {};
  const group* tty = ::getgrnam("tty");
  if (!tty) return {};
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return QStringLiteral("no pseudo-terminal could be opened");
  struct stat status {};
  const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  // The terminal's name under /dev/pts exists while the master is open, so its group is read
  // before the close. If it can't be read, nothing is reported: a known mismatch alone counts as a
  // problem.
  const bool known = name && ::stat(name, &status) == 0;
  ::close(master);
  if (!known || status.st_gid == tty->gr_gid || inGroup(tty->gr_gid)) return {};
  return QStringLiteral(
             "/dev/pts gives new pseudo-terminals the group %1, not tty, and this user is not in tty: an "
             "sshd "
             "run by an ordinary user cannot hand the session its terminal here (mount devpts with gid=5, as "
             "Debian does, or run the test as root)")
      .arg(status.st_gid);
}

}  // namespace

SshdHost::SshdHost(const Setup& setup) {
  if (!QFileInfo(kSshd).isExecutable()) {
    problem_ =
        QStringLiteral("%1 is not installed (Debian's openssh-server; scripts/deps.sh test installs it)")
            .arg(kSshd);
    return;
  }
  // sshd as root keeps its privilege separation in /run/sshd, which its system service would make.
  if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd"))) ::mkdir("/run/sshd", 0755);
  // Kept apart from problem_: the server still starts, and sessions without a terminal still work.
  terminalsProblem_ = whyNoTerminals();
  const QDir dir(dir_.path());
  QDir().mkpath(clientFolder());
  const QString hostKey = dir.filePath(QStringLiteral("host_key"));
  const QString clientKey = QDir(clientFolder()).filePath(QStringLiteral("id_ed25519"));
  QByteArray listing;
  // -N gives the passphrase on the command line, so ssh-keygen has nothing to ask. The order
  // matters: the last call lists the public key that the first one wrote.
  if (!run(QStringLiteral("ssh-keygen"),
           {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
            QString(), QStringLiteral("-f"), hostKey}) ||
      !run(QStringLiteral("ssh-keygen"),
           {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
            setup.passphrase, QStringLiteral("-f"), clientKey}) ||
      !run(QStringLiteral("ssh-keygen"),
           {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
            hostKey + QStringLiteral(".pub")},
           &listing)) {
    problem_ = QStringLiteral("ssh-keygen failed");
    return;
  }
  // The listing reads like "256 SHA256:abc comment (ED25519)", so field 1 is the fingerprint.
  fingerprint_ = QString::fromLatin1(listing.split(' ').value(1));
  QFile pub(clientKey + QStringLiteral(".pub"));
  if (!pub.open(QIODevice::ReadOnly) ||
      !writeFile(dir.filePath(QStringLiteral("authorized_keys")), pub.readAll())) {
    problem_ = QStringLiteral("authorized_keys could not be written");
    return;
  }
  port_ = freePort();
  const bool password = setup.method == QStringLiteral("password");
  QByteArray config = "ListenAddress 127.0.0.1\nPort " + QByteArray::number(port_) + "\n";
  config += "HostKey " + QFile::encodeName(hostKey) + "\n";
  config += "PidFile " + QFile::encodeName(dir.filePath(QStringLiteral("sshd.pid"))) + "\n";
  config += "AuthorizedKeysFile " + QFile::encodeName(dir.filePath(QStringLiteral("authorized_keys"))) + "\n";
  // StrictModes no stops sshd from refusing authorized_keys over the modes of the folders above
  // it, and PermitRootLogin yes lets a test run as root log in as itself.
  config += "StrictModes no\nUsePAM no\nPermitRootLogin yes\nUseDNS no\nPrintMotd no\nPrintLastLog no\n";
  config += "LogLevel " + setup.logLevel.toLatin1() + "\nKbdInteractiveAuthentication no\nMaxAuthTries 6\n";
  config += "PubkeyAuthentication " + QByteArray(password ? "no" : "yes") + "\n";
  config += "PasswordAuthentication " + QByteArray(password ? "yes" : "no") + "\n";
  config += "AuthenticationMethods " + setup.method.toLatin1() + "\n";
  if (!setup.command.isEmpty()) config += "ForceCommand " + setup.command.toUtf8() + "\n";
  // These lines must end in a newline, as SetEnv follows directly. sshd keeps the first value it
  // reads for most keywords, so they add settings rather than replace those above.
  config += setup.moreConfig;
  // The command runs through the user's shell, which reads its startup files from the home folder:
  // an empty one of the test's own keeps whatever the machine's account runs there (a version
  // manager waiting a minute on a lock, say) out of the test.
  const QString home = dir.filePath(QStringLiteral("home"));
  QDir().mkpath(home);
  config += "SetEnv HOME=" + QFile::encodeName(home) + "\n";
  const QString configPath = dir.filePath(QStringLiteral("sshd_config"));
  if (!writeFile(configPath, config)) {
    problem_ = QStringLiteral("sshd_config could not be written");
    return;
  }
  sshd_.setProcessChannelMode(QProcess::MergedChannels);
  // -D keeps sshd in the foreground, so sshd_ stays the listening process that can be watched and
  // stopped. -e sends its log to standard error, which the merged channels bring to log().
  sshd_.start(kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), configPath});
  if (!sshd_.waitForStarted(kProcessMs)) {
    problem_ = QStringLiteral("sshd did not start: %1").arg(sshd_.errorString());
    return;
  }
  const QDeadlineTimer limit(kStartMs);
  // A refused connection means sshd is not listening yet, so it is tried again after 50 ms. The
  // first one accepted ends the construction with problem_ still empty.
  while (!limit.hasExpired()) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port_);
    if (probe.waitForConnected(1000)) return;
    if (sshd_.state() != QProcess::Running) break;
    QThread::msleep(50);
  }
  problem_ = QStringLiteral("sshd did not listen: %1").arg(QString::fromLocal8Bit(log()));
}

SshdHost::~SshdHost() {
  if (sshd_.state() == QProcess::NotRunning) return;
  // SIGTERM first, so that sshd can end in order; SIGKILL follows if it is still there after
  // kProcessMs. The last wait collects the killed process.
  sshd_.terminate();
  if (!sshd_.waitForFinished(kProcessMs)) sshd_.kill();
  sshd_.waitForFinished(kProcessMs);
}

QString SshdHost::clientFolder() const { return QDir(dir_.path()).filePath(QStringLiteral("client")); }

QByteArray SshdHost::address() const {
  return "ssh://" + userName().toLocal8Bit() + "@127.0.0.1:" + QByteArray::number(port_);
}

namespace {

// Each process's parent, from /proc.
QHash<qint64, qint64> parents() {
  QHash<qint64, qint64> found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process may end between the listing and this open; it is passed over.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, the rest does not.
    const QByteArray text = stat.readAll();
    // The last ')' closes the name even if the name holds one itself. "42 (a b) S 7 ..." is cut to
    // "S 7 ...", where field 1 is the parent, 7.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    found.insert(pid.toLongLong(), fields.value(1).toLongLong());
  }
  return found;
}

// The inodes of the TCP sockets of a connection to `port` on this machine (not the listening one).
QSet<QByteArray> connectionSockets(quint16 port) {
  QSet<QByteArray> found;
  for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) continue;
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...", addresses as HEX:PORT.
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // State 0A is a listening socket. The size check drops the empty piece after the last
      // newline.
      if (fields.size() < 10 || fields.at(3) == "0A") continue;
      bool ok = false;
      // Field 1 is the local end: "0100007F:1F90" is port 0x1F90, 8080. The client's socket on
      // this machine has the port in its remote address instead, so a connection is not counted
      // twice. The heading line fails here, having no number.
      if (fields.at(1).split(':').value(1).toUInt(&ok, 16) != port || !ok) continue;
      // Inode 0 belongs to a connection that no process holds any more, such as one in TIME_WAIT.
      if (fields.at(9) != "0") found.insert(fields.at(9));
    }
  }
  return found;
}

}  // namespace

// A connection's process is found by the socket it holds, not by its parent:
// an sshd run by an ordinary user leaves the session's process to init.
QList<qint64> SshdHost::connectionProcesses() const {
  const QSet<QByteArray> sockets = connectionSockets(port_);
  QList<qint64> found;
  if (sockets.isEmpty()) return found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    // The listening sshd is left out, even while it still holds a socket it has just accepted.
    if (pid.toLongLong() == sshd_.processId()) continue;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // Links to sockets lead to no file, and QDir lists such links only with QDir::System. A folder
    // this user may not read gives an empty list.
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      char target[64] = {};
      const ssize_t length =
          ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
      // "socket:[inode]"
      const QByteArray link(target, length > 0 ? int(length) : 0);
      // "socket:[12345]" loses its first 8 characters and its last one, leaving "12345" to look up
      // among the inodes.
      if (link.startsWith("socket:[") && sockets.contains(link.mid(8).chopped(1))) {
        found << pid.toLongLong();
        // One match is enough, and stopping here keeps a process with several descriptors on the
        // socket from being listed twice.
        break;
      }
    }
  }
  return found;
}

// Counts sockets rather than processes, so a connection shared by several sshd processes is still
// one.
int SshdHost::connections() const { return static_cast<int>(connectionSockets(port_).size()); }

QList<qint64> SshdHost::sessionProcesses() const {
  const QHash<qint64, qint64> parent = parents();
  QList<qint64> found = connectionProcesses();
  // The list grows while it is walked, so children of children are reached as well. From 100, with
  // 120 a child of 100 and 130 a child of 120, it becomes 100, 120, 130. The contains check keeps
  // a process from being added twice.
  for (qsizetype at = 0; at < found.size(); ++at) {
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
      if (it.value() == found.at(at) && !found.contains(it.key())) found << it.key();
    }
  }
  return found;
}

QByteArray SshdHost::log() {
  // readAll takes the output out of the process, so log_ gathers it and each call returns the
  // whole log.
  log_ += sshd_.readAll();
  return log_;
}

QByteArray SshdHost::otherKeyLine() {
  const QString other = QDir(dir_.path()).filePath(QStringLiteral("other_key"));
  run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                     QStringLiteral("-N"), QString(), QStringLiteral("-f"), other});
  QFile pub(other + QStringLiteral(".pub"));
  if (!pub.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> fields = pub.readAll().split(' ');
  // known_hosts writes a host on a port of its own as "[host]:port", followed by the key's type
  // and the key. These are the first two fields of the .pub file; its comment is dropped.
  return "[127.0.0.1]:" + QByteArray::number(port_) + " " + fields.value(0) + " " + fields.value(1) + "\n";
}

bool SshdHost::run(const QString& program, const QStringList& arguments, QByteArray* output) {
  QProcess process;
  process.start(program, arguments);
  // waitForFinished also fails for a program that could not be started. The output is filled in on
  // success alone.
  if (!process.waitForFinished(kProcessMs) || process.exitCode() != 0) return false;
  if (output) *output = process.readAllStandardOutput();
  return true;
}
