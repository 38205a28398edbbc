#pragma once

#include "commands/ten_key.h"

#include <QIcon>
#include <QStringList>

#include <array>
#include <cstddef>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class QWidget;

// The raised panel at the right edge: the icon list, the Cunter label and the
// ten-key pad. Buttons and images keep their numbers from 1 (index 0 unused).
struct SidePanel {
  static constexpr int kTenKeys = kTenKeyCount;
  static constexpr int kImages = 5;

  QFrame* SSPanel1 = nullptr;
  QListWidget* ListView1 = nullptr;
  QLabel* Cunter = nullptr;
  QFrame* KeyPane = nullptr;
  std::array<QPushButton*, kTenKeys + 1> Ten_Key{};
  std::array<QIcon, kImages + 1> ImageList2{};

  QPushButton* tenKey(int index) const { return Ten_Key.at(static_cast<std::size_t>(index)); }
};

SidePanel buildSidePanel(QWidget* parent);

// The side panel's width, in pixels, that holds the ten-key pad and shows each
// of the captions whole on one line under its icon.
int sidePanelWidth(const SidePanel& panel, const QStringList& captions);

// Gives each icon of the list the list's whole width and one line of caption.
void fitIconGrid(QListWidget* list);
