#pragma once

#include "core/clock.h"

#include <QString>
#include <QWidget>

// Speaks a change of state through the desktop's screen reader: an
// accessible notification that takes the text as its name and shows itself
// anew, which a reader such as Orca reads out whatever has the focus. It
// draws nothing. Texts that follow each other closer than kSpacingMs are
// merged, the latest one told when the spacing has passed, so a transfer's
// progress does not talk over itself. With no accessibility client active it
// does nothing.
class StatusAnnouncer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSpacingMs = 2000;

  StatusAnnouncer(Clock& clock, QWidget* parent);

  void announce(const QString& text);
  // The last text told.
  QString told() const { return accessibleName(); }

 private:
  void tell();

  Clock& clock_;
  ClockTimer spacing_;
  QString pending_;
  qint64 lastTold_ = -1;
};
