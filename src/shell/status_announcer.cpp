/*
 * Passes status texts to accessibility clients, spaced apart by a single-shot timer. A text goes
 * out at once when the spacing has passed; otherwise it waits in pending_, where a later one
 * replaces it.
 */
#include "shell/status_announcer.h"

#include "terminal/terminal_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Null for other classes lets Qt go on to its other factories.
QAccessibleInterface* announcerFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("StatusAnnouncer") && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  return nullptr;
}

}  // namespace

StatusAnnouncer::StatusAnnouncer(Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), spacing_(clock) {
  // The static runs the installation once, however many announcers are built.
  static const bool factoryInstalled = (QAccessible::installFactory(&announcerFactory), true);
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("StatusAnnouncer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);
  spacing_.setSingleShot(true);
  connect(&spacing_, &ClockTimer::timeout, this, &StatusAnnouncer::tell);
}

void StatusAnnouncer::announce(const QString& text) {
  if (text.isEmpty() || !AccessibleEvents::listening()) return;
  // A message set again while it stands is no news.
  if (text == told() && !spacing_.isActive()) return;
  pending_ = text;
  // A negative lastTold_ lets the first text through at once. Later, a text 500 ms after the last
  // starts a 1500 ms wait, and further texts don't restart it.
  const qint64 since = lastTold_ < 0 ? kSpacingMs : clock_.elapsedMs() - lastTold_;
  if (since >= kSpacingMs) {
    tell();
  } else if (!spacing_.isActive()) {
    spacing_.start(kSpacingMs - since);
  }
}

// The name is set before the events, as a client may read it on receiving them.
void StatusAnnouncer::tell() {
  lastTold_ = clock_.elapsedMs();
  setAccessibleName(pending_);
  // A notification is read when it shows: it hides and shows again for every text.
  QAccessibleEvent hidden(this, QAccessible::ObjectHide);
  AccessibleEvents::send(hidden);
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  AccessibleEvents::send(shown);
}
