#pragma once
// The frame both PTZ pages share: their group box on top, Default and Save centred under
// it, the whole kept at the page's top left. The pages pass their own translated texts.

class PushButton;
class QGroupBox;
class QString;
class QWidget;

struct PtzPageButtons {
    PushButton *defaultBtn = nullptr;
    PushButton *saveBtn = nullptr;
};

PtzPageButtons buildPtzPageFrame(QWidget *page, QGroupBox *group, const QString &defaultText,
                                 const QString &saveText);
