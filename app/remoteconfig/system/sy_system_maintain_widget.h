#pragma once
// The "System Maintain" page (504): the simple recovery (1801 for a device with
// distributor_simple_restore, else 1096), the full recovery (1002, not for cloud
// devices), the reboot (1007) and, in factory mode, the hardware-default recovery (1206,
// or 1002, 1100 and 1007 when the device has face or plate functions or lacks
// support_maintian_restore). Every recovery asks first. The dialog reboots after a
// recovery's answer and reports 1206. The rows are built in the constructor from the
// device record and the stored factory-mode bits; the program's factory mode is read at
// each use. GUI thread only.

#include "remote_cfg_widget.h"
#include "t_dev_capability_info.h"

#include <QSet>
#include <QStringList>

#include <memory>

class PushButton;
class QLabel;

class SY_SystemMaintain_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    SY_SystemMaintain_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~SY_SystemMaintain_Widget() override;

    // stores the device; in factory mode with support_maintian_restore reads 1700
    void requestConfig(DKV_DEV_INFO *device) override;
    // -1 for null; else copies the record (and renames the hardware-default button in
    // factory mode with support_maintian_restore)
    int setCapability(const TDevCapabilityInfo *capability) override;
    // a 1700 answer: its FuncCode list replaces the function codes
    void onRefreshUI(const char *xml, int cmd);
    void setResultText(const QString &text);

    // A recovery (1002, 1096, 1801) sent with the page's channel and remembered, so that
    // only the answer of a recovery this page sent makes the dialog reboot the device;
    // takeSentRecovery forgets it.
    int sendRecovery(int code);
    bool takeSentRecovery(int code);

    // ---- for the tests
    QStringList functionCodes() const { return m_functionCodes; }
    PushButton *simpleRecoveryButton() const { return m_simpleBtn; }
    PushButton *fullRecoveryButton() const { return m_fullBtn; }      // null for cloud devices
    PushButton *hardwareButton() const { return m_hardwareBtn; }      // null outside factory mode
    PushButton *rebootButton() const { return m_rebootBtn; }
    QLabel *simpleDescription() const { return m_simpleText; }
    QLabel *resultLabel() const { return m_resultLabel; }              // null outside factory mode

public slots:
    void onSimpleRecoveryBtnClicked();
    void onFullRecoveryBtnClicked();
    void onRebootBtnClicked();
    void onHardwareDefaultsRecoveryBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void writeFinished(int code, bool ok) override;

private:
    void initUI();
    void sizeButtons();
    bool maintainRestore() const;
    bool confirm(const QString &text);
    void reportUnansweredRecovery(int code);

    std::unique_ptr<TDevCapabilityInfo> m_capability;
    QStringList m_functionCodes;
    QSet<int> m_sentRecoveries;

    PushButton *m_simpleBtn = nullptr;
    PushButton *m_fullBtn = nullptr;
    PushButton *m_hardwareBtn = nullptr;
    PushButton *m_rebootBtn = nullptr;
    QLabel *m_simpleText = nullptr;
    QLabel *m_resultLabel = nullptr;
};
