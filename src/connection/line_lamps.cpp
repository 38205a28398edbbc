#include "connection/line_lamps.h"

QString lampText(Lamp lamp, bool on) {
  if (!on) return QString();
  return lamp == Lamp::ClearToSend ? QStringLiteral("CS") : QStringLiteral("CD");
}

bool lampLit(Lamp lamp, const QString& panelText) { return panelText == lampText(lamp, true); }

void showLamp(const PanelSetter& setPanel, Lamp lamp, bool on) {
  setPanel(static_cast<int>(lamp), lampText(lamp, on));
}
