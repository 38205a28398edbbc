#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>

class QAction;
class QLabel;
struct MainMenus;
struct Settings;

// One access point of the menu M_load.
struct AccessPointMark {
  const char* stored;  // the AccessPoint setting
  const char* item;    // the menu item
  const char* shown;   // what Cunter shows
};

// The stored keys read "LOAD", not "ROAD", and NIFTY-ROAD7 is kept as
// "FENICS-LOAD7": settings files written so far say so.
inline constexpr std::array<AccessPointMark, 5> kAccessPoints{{
    {"FENICS-LOAD2", "M_load2", "ROAD 2"},
    {"FENICS-LOAD3", "M_load3", "ROAD 3"},
    {"FENICS-LOAD4", "M_load4", "ROAD 4"},
    {"FENICS-LOAD5", "M_load5", "ROAD 5"},
    {"FENICS-LOAD7", "M_load7", "ROAD 7"},
}};

// The entry of a stored key; nothing for a key outside the table.
const AccessPointMark* accessPointFor(const QString& stored);

// The five access point items of the main menu and the label Cunter: a click
// stores the choice, has the settings file written, shows it on Cunter and
// moves the check mark to it.
class AccessPointMenu : public QObject {
  Q_OBJECT

 public:
  // Takes the items M_load2 ... M_load7 from `menus` and answers their clicks.
  // `save` writes the settings file (the main window's SaveSettings).
  AccessPointMenu(Settings& settings, std::function<bool()> save, const MainMenus& menus, QLabel* Cunter,
                  QObject* parent = nullptr);

  // For the first layout: checks the item of the stored key and shows it on
  // Cunter; a key outside the table checks nothing and leaves Cunter as it is.
  void markStored();
  // A click of the item kAccessPoints[index].
  void choose(std::size_t index);

 private:
  void checkOnly(const AccessPointMark* chosen);

  Settings& settings_;
  std::function<bool()> save_;
  std::array<QAction*, kAccessPoints.size()> items_{};
  QLabel* Cunter_;
};
