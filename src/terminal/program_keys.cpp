/*
 * Adds Ctrl+Shift to a shortcut, or tests a key for both, when the profile is xterm's; otherwise
 * every key qualifies unchanged.
 */
#include "terminal/program_keys.h"

namespace {
constexpr Qt::KeyboardModifiers kHostCallLayer = Qt::ControlModifier | Qt::ShiftModifier;
}  // namespace

QKeyCombination programKey(QKeyCombination serviceKey, const TerminalProfile& profile) {
  if (!profile.xterm()) return serviceKey;
  return QKeyCombination(serviceKey.keyboardModifiers() | kHostCallLayer, serviceKey.key());
}

bool mayBeProgramKey(QKeyCombination key, const TerminalProfile& profile) {
  if (!profile.xterm()) return true;
  // Further modifiers, such as Alt, do not matter.
  return (key.keyboardModifiers() & kHostCallLayer) == kHostCallLayer;
}
