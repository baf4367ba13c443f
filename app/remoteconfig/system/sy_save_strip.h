#pragma once
// The Save button row the system pages share: a 200 x 50 strip with the skinned button.

#include "app_globals.h"
#include "push_button.h"

#include <QHBoxLayout>
#include <QWidget>

// Returns the strip, a child of parent; *button is its button, labelled text (the page's
// own tr("Save"), so each page keeps its translation).
inline QWidget *makeSaveStrip(QWidget *parent, PushButton **button, const QString &text)
{
    auto *strip = new QWidget(parent);
    strip->setFixedSize(200, 50);
    auto *layout = new QHBoxLayout(strip);
    auto *save = new PushButton(strip);
    save->setButtonText(text);
    save->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    save->setFixedSize(75, 23);
    layout->addStretch(2);
    layout->addWidget(save);
    layout->addStretch(16);
    *button = save;
    return strip;
}
