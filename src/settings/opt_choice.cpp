#include "settings/opt_choice.h"

#include "core/settings.h"

#include <array>

namespace {

struct Word {
  QString Settings::*field;
  bool OptChoice::*on;
  const char* yes;
  const char* no;
};

const std::array<Word, 4> kWords{{
    {&Settings::AutoDial, &OptChoice::autoDial, "D_Yes", "D_No"},
    {&Settings::AutoGo, &OptChoice::autoGo, "G_Yes", "G_No"},
    {&Settings::AutoMail, &OptChoice::autoMail, "M_Yes", "M_No"},
    {&Settings::LogSave, &OptChoice::logAsks, "L_Yes", "L_No"},
}};

}  // namespace

OptChoice optChoiceOf(const Settings& settings) {
  OptChoice choice;
  for (const Word& w : kWords) choice.*w.on = settings.*w.field == QString::fromUtf8(w.yes);
  return choice;
}

void applyOptChoice(const OptChoice& choice, Settings& settings) {
  for (const Word& w : kWords) settings.*w.field = QString::fromUtf8(choice.*w.on ? w.yes : w.no);
}
