#pragma once
// The "Device Info" page (506): kernel and file-system versions (1012), the serial number
// (1019), the hardware configuration (1201, LAN devices only, read only once the page holds
// a capability copy) and the function codes (1700), decoded into names; the file-system
// version and the serial number copy to the clipboard. Read-only; the form is built on the
// first answer, and each answer updates only its own rows. The program's factory mode is
// read at each 1700 answer. GUI thread only.

#include "remote_cfg_widget.h"
#include "t_dev_capability_info.h"

#include <QStringList>

#include <memory>

class PushButton;
class QDomElement;
class QGroupBox;
class QLabel;
class QLineEdit;

class SY_VersionInfor_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    SY_VersionInfor_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~SY_VersionInfor_Widget() override;

    // 1012, 1019, 1201 (not for a cloud device) and 1700, results not looked at
    void requestConfig(DKV_DEV_INFO *device) override;
    // -1 for null; else the page's own copy of the record
    int setCapability(const TDevCapabilityInfo *capability) override;
    // builds the form on the first call, then shows the answer of its code
    void onRefreshUI(const char *xml, int cmd);

    // the comma-separated codes as names, "(c)" for a code without one (empty or out of range)
    QString decodeFunctionCodes(const QString &codes) const;
    // name lists (index = the device's value)
    const QStringList &audioInputNames() const { return m_audioNames; }
    const QStringList &lightBoardNames(bool iot) const { return iot ? m_iotLightNames : m_lightNames; }
    const QStringList &functionCodeNames() const { return m_funcNames; }

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    QLineEdit *kernelEdit() const { return m_kernel; }
    QLineEdit *fileSystemEdit() const { return m_fileSystem; }
    QLineEdit *serialEdit() const { return m_serial; }
    PushButton *fileSystemCopyButton() const { return m_fileCopyBtn; }
    PushButton *serialCopyButton() const { return m_serialCopyBtn; }
    QGroupBox *hardwareGroup() const { return m_hwGroup; }
    // 0 audio, 1 light board type, 2 brightness, 3 hardware version
    QLineEdit *hardwareEdit(int row) const { return row >= 0 && row < 4 ? m_hwEdits[row] : nullptr; }
    QLabel *hardwareLabel(int row) const { return row >= 0 && row < 4 ? m_hwLabels[row] : nullptr; }
    QGroupBox *functionGroup() const { return m_funcGroup; }
    QLineEdit *authorizedEdit() const { return m_authorized; }
    QLineEdit *supportEdit() const { return m_support; }
    QLabel *authorizedLabel() const { return m_authorizedLabel; }
    QLabel *supportLabel() const { return m_supportLabel; }

public slots:
    void onSEQInfoCopyBtnClicked();
    void onFileInfoCopyBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();
    void readVersion(const QDomElement &root);
    void readHardware(const QDomElement &root);
    void readFunctionCodes(const QDomElement &root);
    void copyToClipboard(const QLineEdit *edit, const QString &confirmation);

    QStringList m_audioNames;
    QStringList m_iotLightNames;
    QStringList m_lightNames;
    QStringList m_funcNames;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    bool m_built = false;

    QLineEdit *m_kernel = nullptr;
    QLineEdit *m_fileSystem = nullptr;
    QLineEdit *m_serial = nullptr;
    PushButton *m_fileCopyBtn = nullptr;
    PushButton *m_serialCopyBtn = nullptr;
    QGroupBox *m_hwGroup = nullptr;
    QLabel *m_hwLabels[4] = {};
    QLineEdit *m_hwEdits[4] = {};
    QGroupBox *m_funcGroup = nullptr;
    QLabel *m_authorizedLabel = nullptr;
    QLabel *m_supportLabel = nullptr;
    QLineEdit *m_authorized = nullptr;
    QLineEdit *m_support = nullptr;
};
