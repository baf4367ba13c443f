#pragma once

#include <QWidget>

#include "local_config_records.h"

namespace Ui { class CSysTimeConfig; }
class QCheckBox;
class QLineEdit;
class QNvrWebMessageBox;

// The "Time setting" page: pushing the PC's time to the devices, how often, and the
// tolerated difference. A successful save hands the settings to every LAN device.
class CSysTimeConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CSysTimeConfig(QWidget *parent = nullptr);
    ~CSysTimeConfig() override;

    void loadSettings(const TTimeSyncSettings *settings);
    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    QLineEdit *intervalEdit() const;
    QLineEdit *maxErrorEdit() const;
    QCheckBox *syncCheck() const;

public slots:
    void OnSaveBtnClicked();

private:
    Ui::CSysTimeConfig *ui;
    QNvrWebMessageBox *m_msgBox;
};
