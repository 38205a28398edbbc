#include "settings/screen_look.h"

#include "core/settings.h"
#include "terminal/comm.h"

ScreenLook storedLook(const Settings& settings) {
  return {settings.ScreenBack, settings.ScreenFore, settings.ScreenFont};
}

void storeLook(Settings& settings, const ScreenLook& look) {
  settings.ScreenBack = static_cast<qint16>(look.back);
  settings.ScreenFore = static_cast<qint16>(look.fore);
  settings.ScreenFont = look.font;
}

ScreenLook lookOf(const Comm& comm) { return {comm.BackColour(), comm.TextColour(), comm.FontName()}; }

void showLook(Comm& comm, const ScreenLook& look) {
  comm.setBackColour(look.back);
  comm.setTextColour(look.fore);
  comm.setFontName(look.font);
  comm.RedrawScreen();
}

bool ScreenOption::matches(const ScreenLook& look) const {
  switch (frame) {
    case Frame::Back:
      return look.back == colour;
    case Frame::Text:
      return look.fore == colour;
    case Frame::Font:
      return look.font == QString::fromUtf8(caption);
  }
  return false;
}

ScreenLook ScreenOption::appliedTo(ScreenLook look) const {
  switch (frame) {
    case Frame::Back:
      look.back = colour;
      break;
    case Frame::Text:
      look.fore = colour;
      break;
    case Frame::Font:
      look.font = QString::fromUtf8(caption);
      break;
  }
  return look;
}

const std::array<ScreenOption, 9>& screenOptions() {
  using F = ScreenOption::Frame;
  static const std::array<ScreenOption, 9> options{{
      {"Option1", F::Back, "青", 1},
      {"Option2", F::Back, "緑", 2},
      {"Option3", F::Back, "白", 15},
      {"Option4", F::Back, "黒", 0},
      {"Option5", F::Text, "白", 15},
      {"Option6", F::Text, "黒", 0},
      {"Option10", F::Text, "黄", 14},
      {"Option8", F::Font, "ＭＳ ゴシック", 0},
      {"Option9", F::Font, "ＭＳ 明朝", 0},
  }};
  return options;
}
