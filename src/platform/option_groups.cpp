#include "platform/option_groups.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QRadioButton>

#include <map>
#include <vector>

namespace {

// An option in a captioned group box. Qt's own makes the box the option's
// label, and Orca then says the group's name twice: once as the option's
// surroundings and once as its label. Here the box is only its surroundings.
class OptionAccessible : public QAccessibleWidget {
 public:
  explicit OptionAccessible(QRadioButton* option) : QAccessibleWidget(option, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    const auto* option = static_cast<const QRadioButton*>(widget());
    if (t == QAccessible::Name && option->accessibleName().isEmpty())
      return QString(option->text()).remove(u'&');
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<const QRadioButton*>(widget())->isChecked();
    return state;
  }

  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> related =
        QAccessibleWidget::relations(match);
    related.removeIf([](const auto& relation) {
      return relation.second == QAccessible::Label && qobject_cast<QGroupBox*>(relation.first->object());
    });
    return related;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) static_cast<QRadioButton*>(widget())->click();
  }
};

QAccessibleInterface* optionFactory(const QString& className, QObject* object) {
  auto* option = className == QLatin1String("QRadioButton") ? qobject_cast<QRadioButton*>(object) : nullptr;
  if (option && qobject_cast<QGroupBox*>(option->parentWidget())) return new OptionAccessible(option);
  return nullptr;
}

void follow(const std::vector<QRadioButton*>& group) {
  bool anyChosen = false;
  for (const QRadioButton* option : group) anyChosen = anyChosen || option->isChecked();
  for (QRadioButton* option : group)
    option->setFocusPolicy(!anyChosen || option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

void nameOptionGroupsOnce() { QAccessible::installFactory(&optionFactory); }

void tabToChosenOptions(QWidget* window) {
  std::map<QObject*, std::vector<QRadioButton*>> groups;
  for (QRadioButton* option : window->findChildren<QRadioButton*>())
    if (option->autoExclusive()) groups[option->parent()].push_back(option);
  for (const auto& [parent, group] : groups) {
    follow(group);
    for (QRadioButton* option : group)
      QObject::connect(option, &QRadioButton::toggled, option, [group] { follow(group); });
  }
}
