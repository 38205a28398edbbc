#pragma once

#include <QByteArray>

#include <functional>

// What the simulated telephone network does with a dialled number. Only the
// digits count ('-', blanks, commas and dial modifiers are skipped):
//   999...  the line is busy
//   998...  it rings, a person answers, no modem: no carrier
//   997...  nothing ever answers, and the modem waits on in silence
//   996...  there is no dial tone
// Any other number answers, and its last digit picks the access network:
// 2, 3, 4, 5 for FENICS-ROAD2..5, 7 for NIFTY-ROAD7, anything else ROAD3.
//
// A modem whose calls go out over another network (TCP hosts) is given a plan
// that answers Placed: the modem's owner places the call and tells the modem
// how it went (HayesModem::callOutcome).
struct DialPlan {
  enum class Outcome { Answer, Busy, NoCarrier, NoAnswer, NoDialTone, Placed };

  Outcome outcome = Outcome::NoCarrier;
  int road = 3;
  int digits = 0;
};

DialPlan dialPlan(const QByteArray& dialString);
using NumberPlan = std::function<DialPlan(const QByteArray& dialString)>;

// The access network behind a number's last digit.
int accessNetworkForDigit(int digit);
