#pragma once
// Finds the texts a window shows cut off: labels, buttons, check boxes, radio buttons, tabs,
// header sections, group box titles and combo box items whose text is wider (or, for a
// word-wrapped label, taller) than the rectangle the widget draws it in, the parts of that
// rectangle its ancestors hide included. Measured with the widget's own font after its
// style sheet, as the widget draws it.

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace vantora::test {

struct ClippedText {
    QString window;    // the name the caller gave the window
    QString object;    // the widget's object name (or its class when it has none)
    QString kind;      // "label", "button", "tab", "header", "group", "combo"
    QString text;
    int need = 0;      // pixels the text needs
    int room = 0;      // pixels it has
    QString describe(const QString &language) const;
};

// Every visible clipped text below (and of) the window.
QList<ClippedText> clippedTexts(QWidget *window, const QString &windowName);

// Saves the window's own rendering as <dir>/<name>.png; false when it could not.
bool saveWindowShot(QWidget *window, const QString &dir, const QString &name);

} // namespace vantora::test
