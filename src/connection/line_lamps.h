#pragma once

#include <QString>

#include <functional>

// The status bar's two line lamps: "CS" in panel 2 while clear-to-send is on,
// "CD" in panel 3 while the carrier is there. Whoever follows a modem line
// shows it through showLamp, so the lamps look the same whoever lit them.
enum class Lamp { ClearToSend = 2, CarrierDetect = 3 };

using PanelSetter = std::function<void(int panel, const QString& text)>;

// The text of the lamp's panel when the line is `on`.
QString lampText(Lamp lamp, bool on);
// Whether `panelText` shows the lamp lit.
bool lampLit(Lamp lamp, const QString& panelText);
void showLamp(const PanelSetter& setPanel, Lamp lamp, bool on);
