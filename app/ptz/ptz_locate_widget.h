#pragma once
// The PTZ panel's 3D-locate page: the device's locate status (closed or open) and track
// time. A save counts only once the device's own answer shows the saved values.

#include "ptz_pages.h"

class QNvrWebMessageBox;
class QTimer;

namespace Ui { class PTZLocateWidget; }

class PTZLocateWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZLocateWidget(MainviewPTZWidget *panel);
    ~PTZLocateWidget() override;

    void setLocateCfg(const PtzLocateCfg &cfg);
    const PtzLocateCfg &locateCfg() const { return m_cfg; }
    // A GetLocateCfg answer of the current device, handed on by the panel: settles a
    // save that waits for it, then shows the answer's values.
    void locateAnswered(const PtzLocateCfg &cfg);
    bool isSaving() const { return m_saving; }
    // how long a save waits for the device's answer
    void setAnswerTimeout(int ms);

    QNvrWebMessageBox *messageBox() const { return m_message; }

public slots:
    void onBtnSaveclicked();

private:
    void finishSave(bool ok);

    Ui::PTZLocateWidget *ui;
    PtzLocateCfg m_cfg;
    QNvrWebMessageBox *m_message;
    QTimer *m_answerTimer;
    bool m_saving = false;
    int m_savedStatus = 0;
    int m_savedTime = 0;
};
