#include "settings/nifty_choice.h"

#include "core/settings.h"

NiftyChoice niftyChoiceOf(const Settings& settings) {
  return {.PhoneRoad2 = settings.PhoneRoad2,
          .PhoneRoad3 = settings.PhoneRoad3,
          .PhoneRoad4 = settings.PhoneRoad4,
          .PhoneRoad5 = settings.PhoneRoad5,
          .PhoneRoad7 = settings.PhoneRoad7,
          .UserId = settings.UserId,
          .Password = settings.Password};
}

void applyNiftyChoice(const NiftyChoice& choice, Settings& settings) {
  settings.PhoneRoad2 = choice.PhoneRoad2;
  settings.PhoneRoad3 = choice.PhoneRoad3;
  settings.PhoneRoad4 = choice.PhoneRoad4;
  settings.PhoneRoad5 = choice.PhoneRoad5;
  settings.PhoneRoad7 = choice.PhoneRoad7;
  settings.UserId = choice.UserId;
  settings.Password = choice.Password;
}
