#include "platform/item_view_focus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>

namespace {

void tellCurrent(QAbstractItemView* view) {
  const QModelIndex current = view->currentIndex();
  if (!QAccessible::isActive() || !current.isValid() || current.parent().isValid()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
  QAccessibleInterface* item = table ? table->cellAt(current.row(), current.column()) : nullptr;
  if (!item) return;
  QAccessibleEvent focus(item, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

// The selection model a view was last watched through: a view given another model is watched anew.
const char* const kWatched = "quorrinWatchedSelection";

void watch(QAbstractItemView* view) {
  QItemSelectionModel* selection = view->selectionModel();
  if (!selection || view->property(kWatched).value<QObject*>() == selection) return;
  view->setProperty(kWatched, QVariant::fromValue<QObject*>(selection));
  QObject::connect(selection, &QItemSelectionModel::selectionChanged, view,
                   [view = QPointer<QAbstractItemView>(view)] {
                     if (view && view->hasFocus()) tellCurrent(view);
                   });
}

}  // namespace

void tellCurrentItems() {
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    auto* view = qobject_cast<QAbstractItemView*>(now);
    if (!view) return;
    watch(view);
    // After the view's own focus-in, which may first choose its current item.
    QMetaObject::invokeMethod(
        view,
        [view] {
          // A cursor on an item not chosen is no place yet: the reader says the list, the first arrow the
          // item.
          const QItemSelectionModel* selection = view->selectionModel();
          if (view->hasFocus() && selection && selection->isSelected(view->currentIndex())) tellCurrent(view);
        },
        Qt::QueuedConnection);
  });
}
