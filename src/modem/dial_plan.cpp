/*
 * Reduces a dial string to its digits and reads the call's fate from their prefix and the road
 * from the last one. The road is filled in for failing numbers too: "999-4" gives Busy with road
 * 4.
 */
#include "modem/dial_plan.h"

#include <array>
#include <utility>

int accessNetworkForDigit(int digit) {
  return (digit == 2 || digit == 4 || digit == 5 || digit == 7) ? digit : 3;
}

DialPlan dialPlan(const QByteArray& dialString) {
  QByteArray digits;
  for (const char c : dialString) {
    if (c >= '0' && c <= '9') digits += c;
  }
  DialPlan plan;
  // Set before the early return, so a string without digits yields a count of 0 and the default
  // NoCarrier.
  plan.digits = static_cast<int>(digits.size());
  // Going off hook with no number at all hears no modem either.
  if (digits.isEmpty()) return plan;

  static constexpr std::array<std::pair<const char*, DialPlan::Outcome>, 4> kTestNumbers{{
      {"999", DialPlan::Outcome::Busy},
      {"998", DialPlan::Outcome::NoCarrier},
      {"997", DialPlan::Outcome::NoAnswer},
      {"996", DialPlan::Outcome::NoDialTone},
  }};
  plan.outcome = DialPlan::Outcome::Answer;
  for (const auto& [prefix, outcome] : kTestNumbers) {
    if (digits.startsWith(prefix)) plan.outcome = outcome;
  }
  plan.road = accessNetworkForDigit(digits.back() - '0');
  return plan;
}
