#pragma once

#include <QString>

struct Settings;

// The account fields as the account dialog shows them and as its OK hands them
// back, each exactly as typed. The password is held here in the clear only as
// long as the record holds it so; the settings file's save decides where it goes.
struct NiftyChoice {
  QString PhoneRoad2;
  QString PhoneRoad3;
  QString PhoneRoad4;
  QString PhoneRoad5;
  QString PhoneRoad7;
  QString UserId;
  QString Password;

  bool operator==(const NiftyChoice&) const = default;
};

NiftyChoice niftyChoiceOf(const Settings& settings);
void applyNiftyChoice(const NiftyChoice& choice, Settings& settings);
