#pragma once
// The "Log Setup" page (503): which kinds of entries the device logs, how many days it
// keeps them, where it stores them and whether and how it backs them up; read from 204,
// written with 224, whose answer decides the result box ("Configuration successful"
// under an empty title, or "Error" / "Configuration failed"). Default only fills the form.
// The form is built on the first answer. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>

class PushButton;
class QCheckBox;
class QComboBox;
class QLineEdit;

class SY_Log_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    static constexpr int kLogKinds = 7;

    SY_Log_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~SY_Log_Widget() override;

    // stores the device and reads 204 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // builds the form on the first call, then fills it from a 204 answer
    void onRefreshUI(const char *xml, int cmd);
    // the seven kinds and "All Type"
    void setAllLogTypes(bool checked);
    // the 224 body of what the form holds now (empty before the form)
    QByteArray configBody() const;

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    // 0..6 the kinds in order (Debug ... Common), 7 "All Type"
    QCheckBox *kindBox(int i) const { return i >= 0 && i <= kLogKinds ? m_kinds[i] : nullptr; }
    QLineEdit *saveDaysEdit() const { return m_days; }
    QComboBox *mediaBox() const { return m_media; }
    QComboBox *policyBox() const { return m_policy; }
    QComboBox *autoBackupBox() const { return m_autoBackup; }
    QComboBox *backupWayBox() const { return m_backupWay; }
    PushButton *defaultButton() const { return m_defaultBtn; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onDefaultParameterBtnClicked();
    void onSaveBtnClicked();
    void onClickedComboBoxAutoBackup(int index);
    void onCheckBoxAllInfoClicked(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;
    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;
    QString writeFailureTitle() const override;
    QString writeFailureText() const override;

private:
    void initUI();

    bool m_built = false;
    QCheckBox *m_kinds[kLogKinds + 1] = {};
    QLineEdit *m_days = nullptr;
    QComboBox *m_media = nullptr;
    QComboBox *m_policy = nullptr;
    QComboBox *m_autoBackup = nullptr;
    QComboBox *m_backupWay = nullptr;
    PushButton *m_defaultBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
};
