/*
 * The command line is checked and turned into HostToolOptions, and a HostTool then serves from
 * Qt's event loop. Bad values and a failed start end in fail(), before that loop runs. For a
 * pseudo-terminal or TCP the first line of standard output tells where to connect, and standard
 * input then carries knobs. With --stdio both belong to the session, so nothing is printed and no
 * knobs are read.
 */
#include "core/clock.h"
#include "sim/tool/host_tool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// --help prints this text. The numbers, commands and knobs it lists are carried out elsewhere, so
// a change there needs one here too.
constexpr const char* kDescription =
    "The simulated modem, access networks and online service of Quorrin, for another program.\n"
    "\n"
    "--pty makes a pseudo-terminal, prints the path of its slave side as the first line of\n"
    "standard output and speaks as a Hayes modem there. --tcp PORT listens on 127.0.0.1:PORT\n"
    "(0 takes a free port), prints the address, and serves one connection at a time: already\n"
    "connected to an access network, or at the modem with --modem. --stdio serves one such\n"
    "session on standard input and output and ends with it (an SSH server's forced command).\n"
    "\n"
    "Phone numbers (digits only count): ending in 2, 3, 4, 5, 7 reach FENICS-ROAD2..5 and\n"
    "NIFTY-ROAD7 (other endings ROAD3); 999... busy, 998... no carrier, 997... no answer,\n"
    "996... no dial tone. Accounts: ABC01234 / PASS, ABC01235 / PASS (unread mail).\n"
    "\n"
    "At the service's prompt DOW ALL PROT:BPL, DOW NEW PROT:BPL and UPL PROT:BPL transfer\n"
    "files by B Plus at the pace of the line. Uploads are kept in --upload-dir DIR, under the\n"
    "last component of the name the terminal gives (a file of that name is replaced).\n"
    "DOW ALL PROT:ZMO sends the same files by ZMODEM (lrzsz's sz) and UPL PROT:ZMO receives\n"
    "by ZMODEM (lrzsz's rz, into a folder of its own that goes with the transfer).\n"
    "A program hangs up on the pseudo-terminal by setting its speed to 0 (DTR off).\n"
    "\n"
    "Knobs while running, one per line on standard input: drop (the far end drops the\n"
    "line), flood MB (the host sends MB megabytes of text), silent on|off, power on|off.";

// Exits with the parser's message for a bad command line.
[[noreturn]] void fail(const QString& message) {
  // The message goes to standard error, so a program reading the first line of standard output
  // cannot take it for a path or address.
  std::fprintf(stderr, "quorrin-hostsim: %s\n", message.toUtf8().constData());
  std::exit(2);
}

// Fractions are accepted, while text that is no number, an empty value, 0 or a negative number
// ends the program with a message naming the option.
double positiveNumber(const QCommandLineParser& parser, const QCommandLineOption& option) {
  bool ok = false;
  const double value = parser.value(option).toDouble(&ok);
  if (!ok || value <= 0) fail(QStringLiteral("--%1 needs a number above 0").arg(option.names().constFirst()));
  return value;
}

}  // namespace

// With SIGPIPE ignored, writing to a connection that is gone fails with an error instead, which
// FdChannel takes as the end of the stream.
int main(int argc, char** argv) {
  // A TCP caller that hangs up while text is on its way must not end the tool.
  std::signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorrin-hostsim"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORRIN_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  parser.addHelpOption();
  const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Serve a new pseudo-terminal."));
  const QCommandLineOption tcp(QStringLiteral("tcp"),
                               QStringLiteral("Serve TCP connections on 127.0.0.1:PORT."),
                               QStringLiteral("PORT"));
  const QCommandLineOption stdio(QStringLiteral("stdio"),
                                 QStringLiteral("Serve one session on standard input and output."));
  const QCommandLineOption modem(
      QStringLiteral("modem"),
      QStringLiteral("TCP, stdio: a connection starts at the modem, not at the access network."));
  const QCommandLineOption access(
      QStringLiteral("access"),
      QStringLiteral("TCP: the access network a connection reaches: 2, 3 (default), 4, "
                     "5 or 7."),
      QStringLiteral("N"), QStringLiteral("3"));
  // The default is given as text, so positiveNumber() can read the value whether or not the option
  // was used.
  const QCommandLineOption timeScale(QStringLiteral("time-scale"),
                                     QStringLiteral("Let every duration pass X times faster (default 1)."),
                                     QStringLiteral("X"), QStringLiteral("1"));
  const QCommandLineOption modemOff(QStringLiteral("modem-off"),
                                    QStringLiteral("Start with the modem switched off: it answers nothing."));
  const QCommandLineOption silent(QStringLiteral("silent-host"),
                                  QStringLiteral("The access networks and the service send nothing."));
  const QCommandLineOption flood(
      QStringLiteral("flood"),
      QStringLiteral("At the start of each call the host sends MB megabytes of text."), QStringLiteral("MB"));
  const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                     QStringLiteral("The far end drops each call SECONDS after it starts."),
                                     QStringLiteral("SECONDS"));
  const QCommandLineOption uploadDir(QStringLiteral("upload-dir"),
                                     QStringLiteral("Keep the files users upload by B Plus in DIR."),
                                     QStringLiteral("DIR"));
  const QCommandLineOption telnet(
      QStringLiteral("telnet"),
      QStringLiteral("TCP: speak telnet (binary, suppress-go-ahead, the host echoes), for a telnet client."));
  parser.addOptions(
      {pty, tcp, stdio, modem, access, timeScale, modemOff, silent, flood, dropAfter, uploadDir, telnet});
  // process() deals with --help and unknown options itself and ends the program there.
  parser.process(app);

  // The sum counts the transports chosen: none gives 0, --pty with --stdio gives 2, and both are
  // refused.
  if (int(parser.isSet(pty)) + int(parser.isSet(tcp)) + int(parser.isSet(stdio)) != 1)
    fail(QStringLiteral("give one of --pty, --tcp PORT and --stdio (see --help)"));
  // Pty is the default transport, so --pty needs no branch of its own.
  HostToolOptions options;
  if (parser.isSet(stdio)) options.transport = HostToolOptions::Transport::Stdio;
  if (parser.isSet(tcp)) {
    options.transport = HostToolOptions::Transport::Tcp;
    bool ok = false;
    const uint port = parser.value(tcp).toUInt(&ok);
    // The range is checked before the cast to 16 bits, which would turn 65536 into 0 and so ask
    // for any free port.
    if (!ok || port > 65535) fail(QStringLiteral("--tcp needs a port number from 0 to 65535"));
    options.port = static_cast<quint16>(port);
  }
  // This matters for TCP and stdio only; a pseudo-terminal session starts at the modem either way.
  options.modem = parser.isSet(modem);
  options.telnet = parser.isSet(telnet);
  // HostTool leaves telnet out only for a pseudo-terminal, so this check is what keeps telnet's
  // own bytes out of a --stdio session.
  if (options.telnet && !parser.isSet(tcp)) fail(QStringLiteral("--telnet goes with --tcp PORT"));
  const QStringList roads{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                          QStringLiteral("7")};
  // The value is compared as text, so "03" is refused as well as "6", and toInt() below cannot
  // fail. Without the option the default "3" passes.
  if (!roads.contains(parser.value(access))) fail(QStringLiteral("--access takes 2, 3, 4, 5 or 7"));
  options.access = parser.value(access).toInt();
  options.modemOff = parser.isSet(modemOff);
  options.hostSilent = parser.isSet(silent);
  // Without the option floodBytes stays 0, which means no flood; --flood 1.5 gives 1572864 bytes.
  if (parser.isSet(flood))
    options.floodBytes = static_cast<qint64>(positiveNumber(parser, flood) * 1024 * 1024);
  // --drop-after 0.5 gives 500 ms. The tool's timer runs on the scaled clock, so at --time-scale
  // 10 a drop after 5 seconds comes after half a real second.
  if (parser.isSet(dropAfter))
    options.dropAfterMs = static_cast<qint64>(positiveNumber(parser, dropAfter) * 1000);
  if (parser.isSet(uploadDir)) {
    options.uploadDir = parser.value(uploadDir);
    // Checked at the start, so a mistyped folder shows up now and not after a caller has sent a
    // whole file.
    if (!QFileInfo(options.uploadDir).isDir()) fail(QStringLiteral("--upload-dir needs an existing folder"));
  }

  // The tool keeps a reference to the clock, so the clock must be declared first and thus
  // destroyed last.
  SystemClock clock(positiveNumber(parser, timeScale));
  HostTool tool(options, clock);
  // Standard input and output carry the one session, which ending ends the tool.
  const bool served = options.transport == HostToolOptions::Transport::Stdio;
  // A finished stdio session is a normal end, status 0. For a pseudo-terminal finished() means its
  // channel has closed, hence status 1. With TCP the tool goes back to accepting and does not emit
  // it.
  QObject::connect(&tool, &HostTool::finished, &app, [served] { QCoreApplication::exit(served ? 0 : 1); });
  QString error;
  const QString first = tool.start(&error);
  // An empty string is the only sign of failure, which is why start() returns the word "stdio"
  // even though it is not printed.
  if (first.isEmpty()) fail(error);
  // Returning here keeps the printed line out of the caller's stream and stops the knob reader
  // from taking the caller's bytes.
  if (served) return QCoreApplication::exec();
  // encodeName() gives the path in the system's file name encoding, so it can be opened just as
  // printed.
  std::printf("%s\n", QFile::encodeName(first).constData());
  // Standard output into a pipe is buffered in full, so without the flush a program waiting for
  // this line would wait as long as the tool runs.
  std::fflush(stdout);
  tool.readKnobsFrom(STDIN_FILENO);
  return QCoreApplication::exec();
}
