#include "ptz_page_frame.h"

#include "app_globals.h"
#include "push_button.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

PtzPageButtons buildPtzPageFrame(QWidget *page, QGroupBox *group, const QString &defaultText,
                                 const QString &saveText)
{
    const QString image = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    auto button = [&](const QString &text) {
        auto *b = new PushButton(nullptr);
        b->setButtonText(text);
        b->setImagePath(image);
        b->setFixedSize(75, 23);
        return b;
    };
    PtzPageButtons out{button(defaultText), button(saveText)};

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(out.defaultBtn);
    buttons->addWidget(out.saveBtn);
    buttons->addStretch();
    auto *inner = new QVBoxLayout;
    inner->addWidget(group);
    inner->addLayout(buttons);
    auto *column = new QVBoxLayout;
    column->addLayout(inner);
    column->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(column);
    layout->addStretch(1);
    return out;
}
