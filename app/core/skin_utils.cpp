#include "skin_utils.h"

#include "app_globals.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {
QScreen *screenContaining(const QPoint &p)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().contains(p))
            return s;
    return nullptr;
}
} // namespace

QString skinFolderPath(int folder)
{
    static const char *const pages[] = {"Login", "MainWinodw", "Playback", "PTZ"};
    if (folder < 0 || folder > 3)
        return QString();
    return appRootDir + QStringLiteral("/Skin/Default/") + QLatin1String(pages[folder]) + QLatin1Char('/');
}

QString skinFilePath(int folder, const QString &name) { return skinFolderPath(folder) + name; }

QString buttonSkinStyleSheet(int folder, const QString &normalImage, const QString &pressedImage,
                             const QString &hoverImage, const QString &checkedImage,
                             const QString &disabledImage)
{
    const QString dir = skinFolderPath(folder);
    const QString checked = checkedImage.isEmpty() ? pressedImage : checkedImage;
    QString sheet = QStringLiteral("QPushButton {border-image:url(%1); font-size:12pt;}").arg(dir + normalImage)
        + QStringLiteral("QPushButton:hover:pressed {border-image:url(%1);}").arg(dir + pressedImage)
        + QStringLiteral("QPushButton:hover:!pressed:!checked {border-image:url(%1);}").arg(dir + hoverImage)
        + QStringLiteral("QPushButton:checked {border-image:url(%1);}").arg(dir + checked);
    if (!disabledImage.isEmpty())
        sheet += QStringLiteral("QPushButton:disabled{border-image:url(%1);}").arg(dir + disabledImage);
    return sheet;
}

void setButtonSkin(QPushButton *button, int folder, const QString &normalImage,
                   const QString &pressedImage, const QString &hoverImage,
                   const QString &checkedImage, const QString &disabledImage)
{
    if (!button)
        return;
    button->setStyleSheet(buttonSkinStyleSheet(folder, normalImage, pressedImage, hoverImage,
                                               checkedImage, disabledImage));
    button->setFocusPolicy(Qt::NoFocus);
}

void setSearchEditStyle(QLineEdit *edit, const QString &placeholder)
{
    if (!edit)
        return;
    edit->setPlaceholderText(placeholder);
    QImage image(skinFilePath(SkinMainWindow, QStringLiteral("st_search_icon.png")));
    if (image.isNull())
        return;
    int side = edit->height();
    if (side <= 0)
        side = edit->sizeHint().height();
    if (side <= 0)
        side = 16;
    const QImage icon = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    edit->addAction(QIcon(QPixmap::fromImage(icon)), QLineEdit::LeadingPosition);
}

void setWidgetFont(QWidget *widget, const QColor &colour, int pixelSize)
{
    if (!widget)
        return;
    QFont f = widget->font();
    f.setPixelSize(pixelSize);
    f.setWeight(75);
    widget->setFont(f);
    QPalette pal = widget->palette();
    pal.setBrush(QPalette::All, QPalette::WindowText, QBrush(colour, Qt::SolidPattern));
    widget->setPalette(pal);
}

QRect screenGeometryAt(const QPoint &point)
{
    QScreen *s = screenContaining(point);
    return s ? s->geometry() : QRect();
}

int screenIndexAt(const QPoint &point)
{
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(point))
            return i;
    return -1;
}

void moveToCursorScreen(QWidget *widget)
{
    if (!widget || !widget->windowHandle())
        return;
    const QPoint cursor = QCursor::pos();
    QScreen *target = QGuiApplication::primaryScreen();
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->availableGeometry().contains(cursor)) {
            target = s;
            break;
        }
    }
    if (target)
        widget->windowHandle()->setScreen(target);
}

int screenWidthAtCursor() { return screenGeometryAt(QCursor::pos()).width(); }
int screenHeightAtCursor() { return screenGeometryAt(QCursor::pos()).height(); }

int mainWindowScreenWidth()
{
    if (const QWidget *window = mainWindowWidget()) {
        const QRect g = window->geometry();
        if (!g.isEmpty())
            return screenGeometryAt(g.center()).width();
    }
    return screenWidthAtCursor();
}

int primaryScreenWidth()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry().width();
    return screenWidthAtCursor();
}

int availableDesktopWidth()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 0;
}

int availableDesktopHeight()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().height() : 0;
}
