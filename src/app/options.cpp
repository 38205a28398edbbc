#include "app/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString& message) {
  std::fprintf(stderr, "quorrin: %s\nTry 'quorrin --help'.\n", message.toUtf8().constData());
  std::exit(2);
}

struct OptionSet {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
  QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the program's version.")};
  QCommandLineOption home{
      QStringLiteral("home"),
      QStringLiteral("The program's directory: settings file, UP, DOWN and LOG "
                     "(default: the directory that holds the program; for an installed program "
                     "~/.local/share/quorrin)."),
      QStringLiteral("DIR")};
  QCommandLineOption port{
      QStringLiteral("port"),
      QStringLiteral("Put a device behind port COMn of the settings: a path such as "
                     "/dev/ttyUSB0, 'sim' for the built-in simulated modem, or 'net' for a "
                     "modem that dials hosts on the Internet (ATDT host:port, or a number of "
                     "phonebook.ini in the program's directory). "
                     "May be given for each port. Default COMn = /dev/ttyS(n-1)."),
      QStringLiteral("COMn=DEVICE")};
  QCommandLineOption demo{
      QStringLiteral("demo"),
      QStringLiteral("Start on the demo: its own directory and the simulated modem on COM1.")};

  explicit OptionSet(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Quorrin: a terminal program for a dial-up online service."));
    parser.addOptions({help, version, home, port, demo});
  }
};

}  // namespace

bool answerInformationOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  const OptionSet options(parser);
  // Unknown options here may be the window system's own; the full parse judges them later.
  parser.parse(arguments);
  if (parser.isSet(options.help)) {
    std::fputs(parser.helpText().toUtf8().constData(), stdout);
    return true;
  }
  if (parser.isSet(options.version)) {
    std::printf("Quorrin Ver2.3A (%s)\n", QUORRIN_VERSION);
    return true;
  }
  return false;
}

Options parseOptions(const QStringList& arguments) {
  if (answerInformationOptions(arguments)) std::exit(0);
  QCommandLineParser parser;
  const OptionSet set(parser);

  if (!parser.parse(arguments)) fail(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));

  Options options;
  options.demo = parser.isSet(set.demo);
  options.home = parser.value(set.home);
  if (options.demo) options.ports.set(1, PortMap::kSimulator);
  for (const QString& value : parser.values(set.port))
    if (!options.ports.add(value))
      fail(QStringLiteral("--port wants COMn=DEVICE with n from 1 to 4, not '%1'").arg(value));
  return options;
}
