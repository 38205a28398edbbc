#pragma once

#include "core/emulation/input_modes.h"

#include <QByteArray>
#include <QPoint>
#include <Qt>

#include <optional>

// The mouse as a host that asked for it reads it (xterm's mouse tracking):
// which events the host's mode reports and how its encoding writes them. A
// cell is (column, row) from 0; the host reads them from 1. The buttons held
// and the cell reported last are kept between events, as motion is reported
// with the button held, and only when it reaches another cell.
//
// Modes: presses only (9: the three buttons, no modifiers); presses and
// releases with the wheel as buttons 4 and 5 (1000); and motion while a
// button is held (1002); and all motion (1003). Alt and Ctrl are reported,
// Shift never: with Shift the view keeps the mouse to itself.
// Encodings: xterm's bytes (positions up to 223), UTF-8 (up to 2015), SGR
// (CSI < b;x;y M, m for a release) and urxvt (CSI b;x;y M), both unlimited.
class MouseReports {
 public:
  enum Button : int { Left = 0, Middle = 1, Right = 2 };

  // Empty where the mode reports nothing of the event.
  QByteArray press(Button button, QPoint cell, Qt::KeyboardModifiers modifiers, const InputModes& modes);
  QByteArray release(Button button, QPoint cell, Qt::KeyboardModifiers modifiers, const InputModes& modes);
  QByteArray motion(QPoint cell, Qt::KeyboardModifiers modifiers, const InputModes& modes);
  QByteArray wheel(bool up, QPoint cell, Qt::KeyboardModifiers modifiers, const InputModes& modes);

  // The host stopped asking, or the call changed: nothing is held.
  void reset();
  bool held(Button button) const { return (held_ & (1U << button)) != 0; }

 private:
  QByteArray report(int code, bool released, QPoint cell, const InputModes& modes);

  unsigned held_ = 0;
  std::optional<QPoint> last_;
};
