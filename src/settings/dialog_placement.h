#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <Qt>

class QDialog;
class QWidget;

// The frame of every settings dialog: a title bar with only the close box.
inline constexpr Qt::WindowFlags kSettingsDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Names, titles and sizes a settings dialog (client area in twips) and makes
// it modal; with smallFont false it keeps the font it inherits.
void setUpSettingsDialog(QDialog& dialog, const QString& name, const QString& title, QSize clientTwips,
                         bool smallFont = true);

// The settings dialogs are drawn in twips, 15 to the logical pixel.
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);

// Where a secondary window's outer top-left corner goes on a screen: half the
// room the screen leaves beside the window's client area, the remainder
// dropped. Counting the client area rather than the frame puts the window a
// little right of and below the exact centre, which is where users of the
// program have always found it.
QPoint centredPosition(const QRect& screen, const QSize& client);

// Moves a window that is about to be shown there, on its parent's screen.
void placeCentred(QWidget& window);
