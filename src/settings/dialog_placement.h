#pragma once

#include "platform/window_placement.h"

#include <QSize>
#include <QString>
#include <Qt>

class QDialog;

// The frame of every settings dialog: a title bar with only the close box.
inline constexpr Qt::WindowFlags kSettingsDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Names, titles and sizes a settings dialog (client area in twips) and makes
// it modal; with smallFont false it keeps the font it inherits.
void setUpSettingsDialog(QDialog& dialog, const QString& name, const QString& title, QSize clientTwips,
                         bool smallFont = true);
