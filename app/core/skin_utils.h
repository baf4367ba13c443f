#pragma once
// Skins, fonts and screen geometry. Skin images are files under Skin/Default/<page>/
// in the program directory; nothing is compiled into the program.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

// Skin folder numbers of setButtonSkin; any other number uses the names unchanged.
enum SkinFolder {
    SkinLogin = 0,
    SkinMainWindow = 1,   // spelled "MainWinodw" on disk
    SkinPlayback = 2,
    SkinPtz = 3,
};

// "<program dir>/Skin/Default/<page>/" for a folder number, empty for any other number.
QString skinFolderPath(int folder);
QString skinFilePath(int folder, const QString &name);

void setButtonSkin(QPushButton *button, int folder, const QString &normalImage,
                   const QString &pressedImage, const QString &hoverImage,
                   const QString &checkedImage = QString(), const QString &disabledImage = QString());
// The style sheet setButtonSkin applies.
QString buttonSkinStyleSheet(int folder, const QString &normalImage, const QString &pressedImage,
                             const QString &hoverImage, const QString &checkedImage,
                             const QString &disabledImage);
void setSearchEditStyle(QLineEdit *edit, const QString &placeholder);
void setWidgetFont(QWidget *widget, const QColor &colour, int pixelSize);

QRect screenGeometryAt(const QPoint &point);
int screenIndexAt(const QPoint &point);
void moveToCursorScreen(QWidget *widget);
int mainWindowScreenWidth();
int screenWidthAtCursor();
int screenHeightAtCursor();
int primaryScreenWidth();
int availableDesktopWidth();
int availableDesktopHeight();
