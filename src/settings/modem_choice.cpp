#include "settings/modem_choice.h"

#include "core/settings.h"
#include "terminal/comm.h"

#include <tuple>

namespace {

constexpr int kFallbackPort = 1;
const QString kFallbackLineSettings = QStringLiteral("2400,n,8,1");

CommResult reopen(const ModemChoice& choice, Comm& comm) {
  comm.ClosePort();
  comm.setPortNumber(choice.port);
  if (CommResult failure = comm.OpenPort()) return failure;
  return comm.setLineSettings(choice.lineSettings);
}

// The line must not be left closed without the user knowing: without it nothing
// can be dialled.
void reopenAfterFallback(Comm& comm, ModemOutcome& outcome) {
  if (comm.PortOpen()) return;
  if (const CommResult failure = comm.OpenPort()) {
    outcome.messages << QStringLiteral("COM%1 (%2) も開けませんでした。（エラー %3）\n%4")
                            .arg(comm.PortNumber())
                            .arg(comm.DeviceName())
                            .arg(failure->code)
                            .arg(failure->detail);
  }
}

void fallBack(const CommError& error, Comm& comm, ModemOutcome& outcome) {
  switch (error.code) {
    case CommError::InvalidProperty:
      outcome.messages << QStringLiteral("ＤＴＥ速度の設定が間違っています。");
      // A device that refuses even 2400 bit/s keeps the settings it last took,
      // which the record then follows.
      std::ignore = comm.setLineSettings(kFallbackLineSettings);
      outcome.fallbackLineSettings = kFallbackLineSettings;
      reopenAfterFallback(comm, outcome);
      break;
    case CommError::PortMissing:
    case CommError::PortUnavailable:
      outcome.messages << QStringLiteral("ポートの設定が違います。");
      comm.setPortNumber(kFallbackPort);
      outcome.fallbackPort = kFallbackPort;
      reopenAfterFallback(comm, outcome);
      break;
    default:
      break;
  }
}

}  // namespace

ModemChoice modemChoiceOf(const Settings& settings) {
  return {.port = settings.CommPort,
          .lineSettings = settings.PortSettings,
          .dialType = settings.DialType,
          .modemInit = settings.ModemInit};
}

ModemOutcome applyModemChoice(const ModemChoice& choice, Settings& settings, Comm& comm) {
  ModemOutcome outcome;
  if (const CommResult failure = reopen(choice, comm)) {
    fallBack(*failure, comm, outcome);
    settings.CommPort = static_cast<qint16>(comm.PortNumber());
    settings.PortSettings = comm.LineSettings();
    return outcome;
  }
  settings.CommPort = static_cast<qint16>(choice.port);
  settings.PortSettings = choice.lineSettings;
  settings.DialType = choice.dialType;
  settings.ModemInit = choice.modemInit;
  outcome.applied = true;
  return outcome;
}
