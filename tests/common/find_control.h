#pragma once

#include <QString>
#include <QWidget>

// The control a window names `name`; a test without it cannot go on.
template <typename T = QWidget>
T* findControl(const QObject* window, const QString& name) {
  T* found = window->findChild<T*>(name);
  if (!found) qFatal("no control %s", qPrintable(name));
  return found;
}
