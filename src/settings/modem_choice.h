#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Comm;
struct Settings;

// The record's modem fields as the modem dialog shows them and as its OK hands
// them back: a port or speed the dialog has no option for stays as it was.
struct ModemChoice {
  int port = 1;          // CommPort
  QString lineSettings;  // PortSettings
  QString dialType;      // DialType
  QString modemInit;     // ModemInit

  bool operator==(const ModemChoice&) const = default;
};

ModemChoice modemChoiceOf(const Settings& settings);

// What putting a choice on the line did.
struct ModemOutcome {
  // The port is open on the choice and the record holds all of it; the
  // caller saves and resets the modem.
  bool applied = false;
  // Why not, for the user, in the order it happened.
  QStringList messages;
  // What the line was put back on instead, for the dialog to mark.
  std::optional<int> fallbackPort;
  std::optional<QString> fallbackLineSettings;

  bool operator==(const ModemOutcome&) const = default;
};

// Reopens the line on the chosen port and speed. A port or speed the line
// refuses is reported, the line is put back on COM1 or 2400 bit/s and kept
// open where it can be, and the record's port and speed follow the line, so a
// refused value never reaches the settings file through a later save; the dial
// type and the extra command change only with an accepted choice.
ModemOutcome applyModemChoice(const ModemChoice& choice, Settings& settings, Comm& comm);
