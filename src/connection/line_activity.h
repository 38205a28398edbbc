#pragma once

#include "core/line.h"

#include <QObject>

// Tells the waits of the dialogue that bytes reached the component while its
// receive notification is off (the component then raises no event for them).
class LineActivity : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A factory whose lines also report here. The report is queued, so by the
  // time a wait hears it the component has already taken the bytes in.
  LineFactory watch(LineFactory lines);

 Q_SIGNALS:
  void arrived();
};
