#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

// Rectangles and sizes given in twips, in pixels.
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

// Runs a window modal to the whole program until it closes; returns its result.
int runModal(QDialog& dialog);

// Places a window centred as above and runs it modal.
int execCentred(QDialog& dialog);
