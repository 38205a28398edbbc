/*
 * Collects a call's first bytes until the leading one or two, or the deadline passed to tick(),
 * settle the verdict, then leaves them for takeHeld().
 */
#include "netmodem/telnet_choice.h"

#include <utility>

namespace {

constexpr char kIac = '\xFF';

bool startsNegotiation(char c) {
  // Where char is signed, FB would compare as -5 and not 251.
  const auto command = static_cast<unsigned char>(c);
  return command >= 250 && command <= 254;  // SB, WILL, WONT, DO, DONT
}

}  // namespace

TelnetChoice::Verdict TelnetChoice::feed(const QByteArray& bytes) {
  if (verdict_ != Verdict::Undecided) return verdict_;
  held_ += bytes;
  if (held_.isEmpty()) return verdict_;
  // FF alone stays undecided; FF FB gives Telnet, FF FF gives Raw.
  if (held_.front() != kIac) {
    verdict_ = Verdict::Raw;
  } else if (held_.size() >= 2) {
    verdict_ = startsNegotiation(held_.at(1)) ? Verdict::Telnet : Verdict::Raw;
  }
  return verdict_;
}

TelnetChoice::Verdict TelnetChoice::tick(qint64 now) {
  if (verdict_ == Verdict::Undecided && now >= deadline_) verdict_ = Verdict::Raw;
  return verdict_;
}

std::optional<qint64> TelnetChoice::nextDeadline() const {
  if (verdict_ != Verdict::Undecided) return std::nullopt;
  return deadline_;
}

QByteArray TelnetChoice::takeHeld() { return std::exchange(held_, {}); }
