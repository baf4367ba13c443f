#pragma once
// The screen figures the main window sizes itself by. By default they come from the
// screens Qt reports; tests give one screen of a chosen size instead, since the
// offscreen platform has a single fixed screen.

#include <QRect>

namespace WindowMetrics {

int primaryScreenWidth();
int mainWindowScreenWidth();
int screenWidthAtCursor();
int screenHeightAtCursor();
// Available geometry of the screen under the cursor, and of the primary screen.
QRect availableGeometryAtCursor();
QRect primaryAvailableGeometry();

// One screen of the given size with the given available part; an empty size ends it.
void setOverride(const QRect &screen, const QRect &available);
void clearOverride();

} // namespace WindowMetrics
