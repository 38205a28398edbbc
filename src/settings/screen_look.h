#pragma once

#include <QString>

#include <array>

class Comm;
struct Settings;

// How the terminal screen looks: background and text colour numbers of the
// component's palette and the font's face name.
struct ScreenLook {
  int back = 0;
  int fore = 15;
  QString font;

  bool operator==(const ScreenLook&) const = default;
};

// The look kept in the settings record (ScreenBack, ScreenFore, ScreenFont).
ScreenLook storedLook(const Settings& settings);
void storeLook(Settings& settings, const ScreenLook& look);

// The look as the terminal shows it now.
ScreenLook lookOf(const Comm& comm);
// Puts the look on the terminal and redraws it.
void showLook(Comm& comm, const ScreenLook& look);

// One option button of the screen settings dialog.
struct ScreenOption {
  enum class Frame { Back, Text, Font };

  const char* name;  // the control's name
  Frame frame;
  const char* caption;  // a font option's caption is also the font name it stores
  int colour;           // the palette number of a colour option

  // Whether this option shows the look's value of its frame.
  bool matches(const ScreenLook& look) const;
  // The look with this option's value put in.
  ScreenLook appliedTo(ScreenLook look) const;
};

// The dialog's nine options, frame by frame, top to bottom.
const std::array<ScreenOption, 9>& screenOptions();
