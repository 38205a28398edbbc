#include "shell/main_shortcuts.h"

#include "shell/main_controls.h"
#include "shell/status_panels.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

struct Shortcut {
  int index;
  const char* menuItem;
};

const Shortcut kToolbar[] = {
    {2, "M_tel"}, {3, "M_close"},    {5, "M_tcomm"}, {6, "M_gogo"},  {7, "M_money"},
    {8, "M_mal"}, {9, "M_textsend"}, {10, "M_Add"},  {11, "M_Memo"},
};

const Shortcut kSidePanel[] = {
    {1, "M_textrec"}, {2, "m_one"}, {3, "M_sw"}, {4, "M_brk"}, {5, "M_bplussend"},
};

QString find(const Shortcut* begin, const Shortcut* end, int index) {
  for (const Shortcut* row = begin; row != end; ++row)
    if (row->index == index) return QString::fromLatin1(row->menuItem);
  return {};
}

}  // namespace

QString toolbarCommand(int button) { return find(std::begin(kToolbar), std::end(kToolbar), button); }

QString sidePanelCommand(const QString& item) {
  // Only the texts "1" to "5" name an icon; "01" or " 1" do not.
  if (item.size() != 1 || !item.at(0).isDigit()) return {};
  return find(std::begin(kSidePanel), std::end(kSidePanel), item.at(0).digitValue());
}

MainShortcuts::MainShortcuts(MainControls& controls, StatusPanels& status, QWidget* terminal, RunCommand run,
                             QObject* parent)
    : QObject(parent), controls_(controls), terminal_(terminal), run_(std::move(run)) {
  for (int i = 1; i <= MainToolbar::kButtons; ++i) {
    const QString command = toolbarCommand(i);
    if (command.isEmpty()) continue;
    connect(controls.toolbar.button(i), &QAction::triggered, this, [this, command] { run_(command); });
    controls.toolbar.bar->widgetForAction(controls.toolbar.button(i))->installEventFilter(this);
  }

  QListWidget* list = controls.side.ListView1;
  connect(list, &QListWidget::itemClicked, this,
          [this, list](QListWidgetItem* item) { SidePanelItem = QString::number(list->row(item) + 1); });
  // A double click on an empty part of the list counts too, so it is taken from the viewport.
  listViewport_ = list->viewport();
  // Enter on the icon chosen with the arrow keys acts as a double click on it.
  connect(list, &QListWidget::itemActivated, this, [this, list](QListWidgetItem* item) {
    SidePanelItem = QString::number(list->row(item) + 1);
    sidePanelDoubleClicked();
  });
  listViewport_->installEventFilter(this);
  list->installEventFilter(this);
  controls.side.SSPanel1->installEventFilter(this);
  controls.side.KeyPane->installEventFilter(this);
  controls.toolbar.bar->installEventFilter(this);

  connect(&status, &StatusPanels::clicked, this, [this] { run_(QStringLiteral("m_one")); });
}

void MainShortcuts::focusTerminal() {
  if (terminal_) terminal_->setFocus(Qt::OtherFocusReason);
}

void MainShortcuts::sidePanelDoubleClicked() {
  focusTerminal();
  const QString command = sidePanelCommand(SidePanelItem);
  // An icon the state has switched off (the service's own, while connected
  // without a login) does nothing, even when it was the one clicked last.
  const QListWidgetItem* icon = controls_.side.ListView1->item(SidePanelItem.toInt() - 1);
  if (!command.isEmpty() && icon && icon->flags().testFlag(Qt::ItemIsEnabled)) run_(command);
}

bool MainShortcuts::eventFilter(QObject* watched, QEvent* event) {
  // Only compares pointers: the watched widgets may be half destroyed when the window closes.
  const QEvent::Type type = event->type();
  // Enter presses a button reached with Tab, as Space does.
  if (type == QEvent::KeyPress && watched->parent() == controls_.toolbar.bar) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (auto* button = qobject_cast<QToolButton*>(watched); button && button->isEnabled()) button->click();
      return true;
    }
  }
  if (watched == listViewport_ && type == QEvent::MouseButtonDblClick) {
    sidePanelDoubleClicked();
    return true;
  }
  const bool panelClicked = (watched == controls_.side.SSPanel1 || watched == controls_.side.KeyPane) &&
                            type == QEvent::MouseButtonPress;
  // Touched, the list and the toolbar hand the focus back to the terminal; reached with Tab they keep it,
  // for the keyboard alone.
  const bool touchFocused = type == QEvent::FocusIn &&
                            static_cast<QFocusEvent*>(event)->reason() != Qt::TabFocusReason &&
                            static_cast<QFocusEvent*>(event)->reason() != Qt::BacktabFocusReason;
  const bool listFocused = watched == controls_.side.ListView1 && touchFocused;
  const bool toolbarTouched =
      watched == controls_.toolbar.bar && (type == QEvent::MouseButtonPress || touchFocused);
  if (panelClicked || listFocused || toolbarTouched) focusTerminal();
  return QObject::eventFilter(watched, event);
}
