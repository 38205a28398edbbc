#pragma once

#include "core/port_map.h"

#include <QString>
#include <QStringList>

// The command line: quorrin [--home DIR] [--port COMn=DEVICE]... [--demo] [--version] [--help]
struct Options {
  QString home;  // empty: the directory that holds the executable
  PortMap ports;
  bool demo = false;
};

// Answers --help and --version: prints the text and returns true. It needs no
// display, so it runs before the window system is started; other options,
// Qt's own included, are left to parseOptions.
bool answerInformationOptions(const QStringList& arguments);

// Parses the arguments; on --help, --version or an error it prints what is due
// and exits the process with the right status.
Options parseOptions(const QStringList& arguments);
