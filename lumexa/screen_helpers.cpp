#include "screen_helpers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

int ScreenIndexAt(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(point))
            return i;
    return -1;
}

QRect AvailableGeometryUnderCursor()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int i = ScreenIndexAt(QCursor::pos());
    if (i >= 0)
        return screens[i]->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

int AvailableWidthUnderCursor()
{
    return AvailableGeometryUnderCursor().width();
}

int AvailableHeightUnderCursor()
{
    return AvailableGeometryUnderCursor().height();
}

int AvailableScreenWidth()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 0;
}

int AvailableScreenHeight()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().height() : 0;
}

int PrimaryScreenWidth()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : AvailableWidthUnderCursor();
}

int PrimaryScreenHeight()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : AvailableHeightUnderCursor();
}

QRect ScreenGeometryAt(const QPoint &point)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().contains(point))
            return s->geometry();
    return QRect();
}
