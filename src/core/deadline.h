#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <optional>

// An engine's deadline is the program time (milliseconds) at which it wants
// its tick, or none while it waits for nothing; its adapter arms one
// ClockTimer from it with startAt() after every step.

// The first of several engines' deadlines, for one timer that serves them all.
inline std::optional<qint64> earliest(std::initializer_list<std::optional<qint64>> deadlines) {
  std::optional<qint64> first;
  for (const std::optional<qint64>& at : deadlines) {
    if (at && (!first || *at < *first)) first = at;
  }
  return first;
}
