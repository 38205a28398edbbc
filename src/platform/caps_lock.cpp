/*
 * Asks the X server for the core keyboard's indicator lights and reads the lowest bit, giving no
 * value without an X11 display.
 */
#include "platform/caps_lock.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

std::optional<bool> capsLockState() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return std::nullopt;
  unsigned int indicators = 0;
  if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &indicators) != Success) return std::nullopt;
  return (indicators & 0x01u) != 0;  // the first keyboard indicator is Caps Lock
}
