#pragma once

struct Settings;

// The four switches of the extension options dialog. The record keeps each as
// a word, and only the exact yes-word ("D_Yes", "G_Yes", "M_Yes", "L_Yes")
// counts as on.
struct OptChoice {
  bool autoDial = false;  // AutoDial
  bool autoGo = false;    // AutoGo
  bool autoMail = false;  // AutoMail
  bool logAsks = false;   // LogSave: quitting asks before keeping the day's log

  bool operator==(const OptChoice&) const = default;
};

OptChoice optChoiceOf(const Settings& settings);
// Writes the yes- or no-word of each switch.
void applyOptChoice(const OptChoice& choice, Settings& settings);
