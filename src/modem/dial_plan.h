#pragma once

#include <QByteArray>

// What the simulated telephone network does with a dialled number. Only the
// digits count ('-', blanks, commas and dial modifiers are skipped):
//   999...  the line is busy
//   998...  it rings, a person answers, no modem: no carrier
//   997...  nothing ever answers, and the modem waits on in silence
//   996...  there is no dial tone
// Any other number answers, and its last digit picks the access network:
// 2, 3, 4, 5 for FENICS-ROAD2..5, 7 for NIFTY-ROAD7, anything else ROAD3.
struct DialPlan {
  enum class Outcome { Answer, Busy, NoCarrier, NoAnswer, NoDialTone };

  Outcome outcome = Outcome::NoCarrier;
  int road = 3;
  int digits = 0;
};

DialPlan dialPlan(const QByteArray& dialString);

// The access network behind a number's last digit.
int accessNetworkForDigit(int digit);
