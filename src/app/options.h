#pragma once

#include "terminal/port_map.h"

#include <QString>
#include <QStringList>

// The command line: quorrin [--home DIR] [--port COMn=DEVICE]... [--demo] [--version] [--help]
struct Options {
  QString home;  // empty: the directory that holds the executable
  PortMap ports;
  bool demo = false;
};

// Parses the arguments; on --help, --version or an error it prints what is due
// and exits the process with the right status.
Options parseOptions(const QStringList& arguments);
