#pragma once
// Measures of the screen under the mouse pointer, for sizing and placing the window.

#include <QPoint>
#include <QRect>

int ScreenIndexAt(const QPoint &point);
int AvailableWidthUnderCursor();
int AvailableHeightUnderCursor();
int AvailableScreenWidth();
int AvailableScreenHeight();
int PrimaryScreenWidth();
int PrimaryScreenHeight();
QRect ScreenGeometryAt(const QPoint &point);
// Available geometry of the screen under the pointer (the default screen when none).
QRect AvailableGeometryUnderCursor();
