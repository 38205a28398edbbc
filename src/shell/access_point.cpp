/*
 * Keeps the AccessPoint setting, the check marks and the label in step. One index names both an
 * entry of kAccessPoints and its action in items_. markStored goes from the setting to the screen,
 * choose from a click to the setting, the save and the screen.
 */
#include "shell/access_point.h"

#include "core/settings.h"
#include "shell/main_menus.h"

#include <QAction>
#include <QLabel>

#include <utility>

// The result points into the static table, so it stays valid.
const AccessPointMark* accessPointFor(const QString& stored) {
  for (const AccessPointMark& mark : kAccessPoints)
    if (stored == QString::fromUtf8(mark.stored)) return &mark;
  return nullptr;
}

AccessPointMenu::AccessPointMenu(Settings& settings, std::function<bool()> save, const MainMenus& menus,
                                 QLabel* Cunter, QObject* parent)
    : QObject(parent), settings_(settings), save_(std::move(save)), Cunter_(Cunter) {
  for (std::size_t i = 0; i < kAccessPoints.size(); ++i) {
    items_[i] = menus[QString::fromUtf8(kAccessPoints[i].item)];
    connect(items_[i], &QAction::triggered, this, [this, i] { choose(i); });
  }
}

void AccessPointMenu::markStored() {
  const AccessPointMark* stored = accessPointFor(settings_.AccessPoint);
  if (stored) Cunter_->setText(QString::fromUtf8(stored->shown));
  checkOnly(stored);
}

void AccessPointMenu::choose(std::size_t index) {
  const AccessPointMark& chosen = kAccessPoints.at(index);
  settings_.AccessPoint = QString::fromUtf8(chosen.stored);
  if (save_) save_();
  Cunter_->setText(QString::fromUtf8(chosen.shown));
  checkOnly(&chosen);
}

// A click on the checked item has already taken its check mark away; it comes back here.
void AccessPointMenu::checkOnly(const AccessPointMark* chosen) {
  // Entries are compared by address, so chosen must point into kAccessPoints; null clears every
  // check mark.
  for (std::size_t i = 0; i < kAccessPoints.size(); ++i) items_[i]->setChecked(&kAccessPoints[i] == chosen);
}
