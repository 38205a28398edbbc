/*
 * Keeps a child widget as large as its client by filtering the client's resize events, and gives
 * it an accessible interface with the window role through a factory installed in Qt's
 * accessibility layer.
 */
#include "shell/terminal_pane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

namespace {

class PaneAccessible : public QAccessibleWidget {
 public:
  explicit PaneAccessible(QWidget* pane) : QAccessibleWidget(pane, QAccessible::Window) {}

  // Active with the main window, as a reader expects of the window it reviews.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.active = widget()->isActiveWindow();
    return state;
  }
};

QAccessibleInterface* paneFactory(const QString& className, QObject* object) {
  // Null leaves other classes to the interface Qt would give them anyway.
  if (className == QLatin1String("TerminalPane") && object && object->isWidgetType())
    return new PaneAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TerminalPane::TerminalPane(QWidget* terminal, QWidget* client) : QWidget(client) {
  // The function-local static installs the factory once, however many panes are created.
  static const bool factoryInstalled = (QAccessible::installFactory(&paneFactory), true);
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("TerminalPane"));
  setGeometry(client->rect());
  terminal->setParent(this);
  client->installEventFilter(this);
}

bool TerminalPane::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed, so the client still handles its own resize.
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}
