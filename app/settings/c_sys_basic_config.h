#pragma once

#include <QWidget>

#include "local_config_records.h"

namespace Ui { class CSysBasicConfig; }
class QNvrWebMessageBox;
class QComboBox;

// The "Basic setting" page of the local settings window: language, video output, play
// mode, decoding choices, the hang-up reminder, the NVR fast frame type, network
// segment adaptation and device-name synchronisation with the OSD.
class CSysBasicConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CSysBasicConfig(QWidget *parent = nullptr);
    ~CSysBasicConfig() override;

    void loadSettings(const TPlaySettings *settings);
    void updateLoginState();
    void disableHardwareAccel();

    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    QComboBox *combo(const char *objectName) const;

    // Asks the hang-up question; true when the operator confirmed. Tests replace it.
    void setHangupQuestion(std::function<bool()> question) { m_question = std::move(question); }

public slots:
    void OnSaveBtnClicked();
    void onHardwareAccel_currentIndexChanged(int index);
    void onHangupReminder_currentIndexChanged(int index);

private:
    void restartPatrol();

    Ui::CSysBasicConfig *ui;
    QNvrWebMessageBox *m_msgBox;
    std::function<bool()> m_question;
};
